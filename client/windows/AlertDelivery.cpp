/*
 * Collects the symbols of an alert and hands them, with the window's id and title, to the
 * SymbolsDelivered service.
 */
#include "AlertDelivery.h"

#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"
#include "DebugLog.h"
#include "StringStringHashtables.h"

std::vector<std::string> DeliveredSymbols(const tHashTable& alert)
{
    if (alert.Get("action") == "delete")
        return {};
    // A non-empty "symbol" wins; the numbered keys are then not looked at.
    const std::string_view symbol = alert.Get("symbol");
    if (!symbol.empty())
        return { std::string(symbol) };
    std::vector<std::string> symbols;
    for (int n = 0;; ++n) {
        // With symbol0 "A", symbol1 "B", symbol2 empty and symbol3 "D", the result is A and B.
        const std::string_view numbered = alert.Get("symbol" + std::to_string(n));
        if (numbered.empty())
            break;
        symbols.emplace_back(numbered);
    }
    return symbols;
}

void ReportDeliveredAlert(const TAlertForm& window, const tHashTable& alert)
{
    const TAlertWindowServices& services = window.Services();
    if (!services.SymbolsDelivered)
        return;
    // The list matters for quick-strike windows alone; other kinds report an excluded symbol too.
    if (window.KindAs<TQuickStrikeKind>() && services.QuickstrikeExcludeList
        && services.QuickstrikeExcludeList->Contains(std::string(alert.Get("symbol"))))
        return;
    const std::vector<std::string> symbols = DeliveredSymbols(alert);
    if (symbols.empty())
        return;
    GuardedCall("AlertDelivery, ReportDeliveredAlert",
        [&] { services.SymbolsDelivered(window.WindowId(), window.windowTitle(), symbols); });
}
