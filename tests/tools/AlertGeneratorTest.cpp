// The simulator's alerts carry the time as the server writes it for each kind:
// to the second for the quick-strike kinds, to the minute for the Grolla and
// Zandor lists, whose Time columns are sized for "00:00", and none for the
// kinds that show no time.
#include "AlertGenerator.h"
#include "KeyValueParsing.h"
#include "StringStringHashtables.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <string>

namespace {

struct TTimeCase {
    const char* Display;
    // The whole "time" value; empty: the alert has no time.
    const char* Pattern;
};

constexpr const char* ToTheSecond = R"(([01]\d|2[0-3]):[0-5]\d:[0-5]\d)";
constexpr const char* ToTheMinute = R"(([01]\d|2[0-3]):[0-5]\d)";

constexpr TTimeCase Cases[] = {
    { "", ToTheSecond },
    { "symbol", ToTheSecond },
    { "grolla-simplelist", ToTheMinute },
    { "zandor-simplelist", ToTheMinute },
    { "simplelist", "" },
    { "pointslist", "" },
    { "set", "" },
    { "halvik", "" },
};

TEST(AlertGenerator, EachKindGetsTheTimeAsTheServerWritesIt)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString iniPath = directory.filePath(QStringLiteral("Mevra.ini"));
    std::string ini = "[General]\nwindow count=" + std::to_string(std::size(Cases)) + "\n";
    for (std::size_t n = 0; n < std::size(Cases); ++n)
        ini += "[Alert Window " + std::to_string(n) + "]\nsubscription=C" + std::to_string(n)
            + "\ndisplay=" + Cases[n].Display + "\n";
    QFile file(iniPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ini.data(), static_cast<qint64>(ini.size()));
    file.close();

    TAlertGenerator generator(iniPath, 7);
    for (std::size_t n = 0; n < std::size(Cases); ++n) {
        const std::string category = "C" + std::to_string(n);
        const QRegularExpression format(
            QRegularExpression::anchoredPattern(QString::fromLatin1(Cases[n].Pattern)));
        for (int i = 0; i < 20; ++i) {
            const std::string block = generator.NextAlert(category);
            const std::size_t lineStart = block.find("\r\n");
            ASSERT_NE(lineStart, std::string::npos) << category;
            tHashTable alert(0);
            ParseKeyValues(std::string_view(block).substr(lineStart + 2), alert);
            const QString time = QString::fromStdString(std::string(alert.Get("time")));
            if (*Cases[n].Pattern == '\0') {
                EXPECT_TRUE(time.isEmpty()) << Cases[n].Display << ": " << time.toStdString();
            } else {
                EXPECT_TRUE(format.match(time).hasMatch()) << Cases[n].Display << ": " << time.toStdString();
            }
        }
    }
}

} // namespace
