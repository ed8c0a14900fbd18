/*
 * Checks that values written to a placement store are saved once it is destroyed, and that a
 * failed save leaves one line in the debug log. Each test therefore writes inside an inner block
 * and looks at the result only after that block has closed.
 */
#include "PlacementStore.h"

#include "DebugLogRecorder.h"
#include "TemporaryConfigHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

TEST(PlacementStore, WhatWasWrittenIsSavedWhenTheStoreIsReleased)
{
    TemporaryConfigHome::Use();
    DebugLogRecorder log;
    {
        TPlacementStore store;
        store.WriteInteger(QStringLiteral("Main"), QStringLiteral("Left"), 17);
        store.WriteString(QStringLiteral("Main"), QStringLiteral("User"), QStringLiteral("trader"));
    }
    const TPlacementStore reopened;
    EXPECT_EQ(reopened.ReadInteger(QStringLiteral("Main"), QStringLiteral("Left"), 0), 17);
    EXPECT_EQ(
        reopened.ReadString(QStringLiteral("Main"), QStringLiteral("User"), {}), QStringLiteral("trader"));
    EXPECT_TRUE(log.Lines().empty());
}

TEST(PlacementStore, AStoreThatCannotBeWrittenIsReportedInTheDebugLog)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the native store is the registry, which a file cannot block";
#endif
    TemporaryConfigHome::Use();
    // A file where the store's folder should be: nothing can be saved below it.
    QTemporaryDir dir;
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The path must be in place before the store is constructed below, because QSettings fixes its
    // file location at construction.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocked);

    DebugLogRecorder log;
    {
        TPlacementStore store;
        store.WriteInteger(QStringLiteral("Main"), QStringLiteral("Left"), 17);
    }
    // This path is global to the process, so it is put back before the checks: a failing ASSERT
    // returns early and would leave later tests with the blocked path.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, TemporaryConfigHome::Use());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("The settings could not be saved"), std::string::npos) << log.Lines()[0];
    EXPECT_NE(log.Lines()[0].find("blocked"), std::string::npos) << log.Lines()[0];
}

} // namespace
