#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class TAlertForm;

// Link colours for alert windows. Each window attached here gets a
// "Link Colour" submenu in its window menu (None and the six colours, by
// name) and, while it has a colour, a small badge in its client area and the
// colour's name in its accessible description. A symbol chosen in a window
// with a colour goes out with its group (HandOverGroupSymbol below),
// and every other window of that colour frames the symbol's rows. A window
// without a colour hands its symbols over as before.
class TLinkGroups {
public:
    TLinkGroups() = default;
    TLinkGroups(const TLinkGroups&) = delete;
    TLinkGroups& operator=(const TLinkGroups&) = delete;

    // Once per configured window, which must outlive this object or be
    // destroyed with it; its grids' chosen symbols are routed through here.
    void Attach(TAlertForm& window);

    // The window's colour name; empty for none.
    static QString Colour(const TAlertForm& window);
    // An unknown name means none. A change clears the window's frames and is
    // reported through OnColourChanged.
    void SetColour(TAlertForm& window, const QString& name);
    std::function<void(TAlertForm& window, const QString& name)> OnColourChanged;

    // Where a chosen symbol from a window with a colour goes, with the
    // colour's name as its group; it shows its own failures. Unset, such a
    // symbol goes to the window's HandOverSymbol without its group.
    std::function<void(const std::string& symbol, const std::string& group)> HandOverGroupSymbol;

    // What a click on a symbol in the window does.
    void HandOver(TAlertForm& from, const std::string& symbol);

private:
    std::vector<QPointer<TAlertForm>> m_windows;
};
