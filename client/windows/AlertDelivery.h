#pragma once

#include <string>
#include <vector>

class TAlertForm;
class tHashTable;

// The symbols an alert carries: its "symbol", or for the kinds that carry a
// whole list, "symbol0", "symbol1" … up to the first empty one. A Bollinger
// "delete" carries none: nothing new arrived.
std::vector<std::string> DeliveredSymbols(const tHashTable& alert);

// Tells the window's SymbolsDelivered listener about an alert the window's kind
// has just taken in. An alert the quick-strike exclude list drops, and one
// without a symbol (a Bollinger delete), is not reported. Whatever the
// listener throws goes to the debug log.
void ReportDeliveredAlert(const TAlertForm& window, const tHashTable& alert);
