/*
 * Holds the constant table that turns a "display" value into the function building that kind,
 * searched from the top.
 */
#include "AlertWindowKinds.h"

namespace {

// Gives each kind's constructor the same plain function signature, so its address fits the row's
// Make pointer.
template <class TKind> std::unique_ptr<TAlertWindowKind> Make(const TAlertWindowKindSetup& setup)
{
    return std::make_unique<TKind>(setup);
}

// Adding a kind: its grid module, its class above and one row here.
constexpr TAlertWindowKindRow Kinds[] = {
    { "quickstrike", "", Make<TQuickStrikeKind> },
    { "symbol", "symbol", Make<TSymbolOnlyKind> },
    { "pointslist", "pointslist", Make<TPointsListKind> },
    { "simplelist", "simplelist", Make<TSimpleListKind> },
    { "set", "set", Make<TBollingerKind> },
    { "grolla", "grolla-simplelist", Make<TGrollaSimpleListKind> },
    { "zandor", "zandor-simplelist", Make<TZandorSimpleListKind> },
    { "halvik", "halvik", Make<THalvikKind> },
};

} // namespace

std::span<const TAlertWindowKindRow> AlertWindowKinds()
{
    return Kinds;
}

const TAlertWindowKindRow& AlertWindowKindOfDisplay(const std::string& display)
{
    // An empty value matches the first row; "Halvik" matches none, because of its capital, and
    // falls back to that same row.
    for (const TAlertWindowKindRow& kind : Kinds) {
        if (display == kind.Display)
            return kind;
    }
    return Kinds[0];
}
