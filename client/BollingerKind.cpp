#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"

namespace BollingerKind {

// The grid colours by sign, so the window's "color" does not apply; the set
// has no Clear Window: deletes and expiry empty it.
void Create(TAlertForm& window, const std::string& extra)
{
    window.bollinger_grid = new TBollingerGrid(&window);
    window.bollinger_grid->setObjectName(QStringLiteral("BollingerGrid"));
    if (!extra.empty())
        window.bollinger_grid->SetExtra(extra);
    window.SetContent(window.bollinger_grid);
}

void Apply(TAlertForm& window, const tHashTable& alert)
{
    BollingerUpdate(
        window.bollinger_entries, window.bollinger_symbols, *window.bollinger_grid, alert, window.MonotonicNow());
}

void Tick(TAlertForm& window)
{
    ExpireBollingers(
        window.bollinger_entries, window.bollinger_symbols, *window.bollinger_grid, window.MonotonicNow());
}

} // namespace BollingerKind
