#include "FittedText.h"

#include "SystemText.h"

#include <QFontMetrics>

#include <algorithm>

QString FitSystemText(std::string_view text, const QFontMetrics& metrics, int width)
{
    width = std::max(width, 0);
    const QString s = FromSystemTextPrefix(text, 4 * (static_cast<qsizetype>(width) + 1));
    if (metrics.horizontalAdvance(s) <= width)
        return s;
    const QString dots = QStringLiteral("...");
    int budget = width - metrics.horizontalAdvance(dots);
    qsizetype kept = 0;
    while (kept < s.size()) {
        // A surrogate pair is one character and is never split.
        const qsizetype length = s.at(kept).isHighSurrogate() && kept + 1 < s.size() ? 2 : 1;
        budget -= metrics.horizontalAdvance(s.mid(kept, length));
        if (budget < 0)
            break;
        kept += length;
    }
    // Characters measured one by one can add up to less than measured together.
    while (kept > 0 && metrics.horizontalAdvance(s.left(kept) + dots) > width)
        kept -= kept > 1 && s.at(kept - 1).isLowSurrogate() ? 2 : 1;
    return s.left(kept) + dots;
}
