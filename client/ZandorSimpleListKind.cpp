#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"

namespace ZandorSimpleListKind {

// Every alert stays for the window's life: no Clear Window, no menu.
void Create(TAlertForm& window, TColor color)
{
    window.zandor_grid = new TZandorGrid(&window);
    window.zandor_grid->setObjectName(QStringLiteral("ZandorGrid"));
    window.zandor_grid->SetBaseColor(color);
    window.SetContent(window.zandor_grid);
}

void Apply(TAlertForm& window, const tHashTable& alert)
{
    ZandorSimpleListUpdate(window.zandor_entries, *window.zandor_grid, alert);
}

} // namespace ZandorSimpleListKind
