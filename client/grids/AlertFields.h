#pragma once

#include <QString>

#include <string>
#include <string_view>

class QCoreApplication;
class tHashTable;

// Reading an alert's values; an absent key reads as empty text.

// NaN when the value is empty or not a finite number. The decimal point is the
// server's "." or the user's regional decimal separator; thousands separators,
// "inf", "nan" and values beyond the range of a double are not numbers.
double AlertDouble(const tHashTable& table, std::string_view key);
// Read as configuration text reads integers (ParseConfigInteger); 0 when
// absent or anything else.
int AlertInteger(const tHashTable& table, std::string_view key);

// The same conversions on text already read.
double AlertTextToDouble(std::string_view text);
int AlertTextToInteger(std::string_view text, int defaultValue = 0);

// The user's number symbols for display, read together with the decimal
// separator below.
struct TRegionalNumberSymbols {
    QString DecimalPoint;
    QString GroupSeparator;
    QString NegativeSign;
};
const TRegionalNumberSymbols& RegionalNumberSymbols();

// The user's decimal separator is read once, not for every value: this reads
// it again, after the user changed the regional settings.
void RefreshRegionalSeparators();
// Makes every QEvent::LocaleChange that reaches the application call
// RefreshRegionalSeparators. The program calls it once at start.
void WatchLocaleChanges(QCoreApplication& application);
