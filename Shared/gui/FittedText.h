#pragma once

#include <QString>

#include <string_view>

class QFontMetrics;

// Server text (8-bit system text) for a place `width` pixels wide, cut as a
// grid cell cuts it: only as many characters as that width could show are
// converted and measured (4 x (width + 1): none narrower than a quarter
// pixel), and a text that does not fit keeps as many leading characters as fit
// with "...".
QString FitSystemText(std::string_view text, const QFontMetrics& metrics, int width);
