/*
 * Feeds each alert into the Bollinger entries and grid and expires entries on each tick, with both
 * paths reading the window's monotonic clock so that their times compare.
 */
#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"
#include "IniFile.h"

TBollingerKind::TBollingerKind(const TAlertWindowKindSetup& setup)
    : bollinger_grid(setup.Window.MakeGrid<TBollingerGrid>("BollingerGrid"))
    , m_window(setup.Window)
{
    const std::string extra = setup.Ini.ReadString(setup.Section, "extra", "");
    if (!extra.empty())
        bollinger_grid->SetExtra(extra);
}

void TBollingerKind::Apply(const tHashTable& alert)
{
    BollingerUpdate(bollinger_entries, bollinger_symbols, *bollinger_grid, alert, m_window.MonotonicNow());
}

void TBollingerKind::Tick()
{
    ExpireBollingers(bollinger_entries, bollinger_symbols, *bollinger_grid, m_window.MonotonicNow());
}
