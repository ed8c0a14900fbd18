#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"

namespace GrollaSimpleListKind {

// Every alert stays for the window's life: no Clear Window, no menu.
void Create(TAlertForm& window, TColor color)
{
    window.grolla_grid = new TGrollaGrid(&window);
    window.grolla_grid->setObjectName(QStringLiteral("GrollaGrid"));
    window.grolla_grid->SetBaseColor(color);
    window.SetContent(window.grolla_grid);
}

void Apply(TAlertForm& window, const tHashTable& alert)
{
    GrollaSimpleListUpdate(window.grolla_entries, *window.grolla_grid, alert);
}

} // namespace GrollaSimpleListKind
