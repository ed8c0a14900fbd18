#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

class TSortedStringSet;

// What an alert window is given by whoever creates it, instead of reaching
// for the program's single instances: the symbol hand-over its grid reports
// to, and the exclude list its quick-strike kind consults.
struct TAlertWindowServices {
    using TSymbolSink = std::function<void(const std::string& symbol)>;
    // A symbol chosen by click, Enter or the space bar; shows its own failures.
    TSymbolSink HandOverSymbol;
    // A row selected in the full top list; may throw, and the selection goes ahead.
    TSymbolSink SendSelectedSymbol;
    // The symbols whose alerts quick-strike windows drop; null drops none.
    const TSortedStringSet* QuickstrikeExcludeList = nullptr;
    // The user's own on/off choices for a window (by window id and key), kept
    // next to its placement; unset, the defaults hold and nothing is kept.
    std::function<bool(const std::string& windowId, const char* key, bool defaultValue)> ReadWindowChoice;
    std::function<void(const std::string& windowId, const char* key, bool value)> WriteWindowChoice;
    // Told of every alert block delivered to a configured window, with the
    // window's id and caption (the alert journal records them); must not wait.
    std::function<void(const std::string& windowId, const QString& title, std::string_view block)>
        AlertDelivered = {};
    // An alert reached the window's list: the window's id and title and the
    // symbols the alert carries (one, or a whole list). Not called for alerts
    // the window drops or that carry no symbol. Sounds and notifications
    // listen here.
    using TSymbolsDelivered = std::function<void(
        const std::string& windowId, const QString& title, const std::vector<std::string>& symbols)>;
    TSymbolsDelivered SymbolsDelivered = {};
};
