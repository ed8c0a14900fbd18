#pragma once

#include <string>

// Hands a symbol to the outside trading application; the only way to do so.
void SendSymbol(const std::string& symbol);

// Shows the external-linking window.
void ShowLinkingWindow();
