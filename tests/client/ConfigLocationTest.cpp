/*
 * Checks how the configuration file is chosen and that the readers then use the chosen path.
 * ConfigFileCandidates lists the places in order of preference, FindConfigFile picks the first
 * that exists as a file, and MissingConfigMessage names them all for the case where none does. The
 * fixture has a temporary working folder and a separate temporary user folder, so a test can use
 * its own Candidates in place of the real user path.
 */
#include "ConfigLocation.h"
#include "FakeDataUnit.h"
#include "MainConnectionUnit.h"
#include "MainWindow.h"
#include "OfflineSession.h"
#include "ProductIdentity.h"
#include "TemporaryWorkingDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {
bool WriteFile(const QString& path, const QByteArray& text)
{
    // QFile creates a file but not its folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

class ConfigLocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.IsValid());
        ASSERT_TRUE(m_userFolder.isValid());
    }

    // The working folder's file, then a user folder of the test's own.
    QStringList Candidates() const
    {
        // The first path is relative and resolves against the temporary working folder; the second
        // is absolute.
        return { QStringLiteral("Mevra.ini"), m_userFolder.filePath(QStringLiteral("Corvane/Mevra.ini")) };
    }

    TemporaryWorkingDir m_dir;
    QTemporaryDir m_userFolder;
};

TEST_F(ConfigLocationTest, WorkingFolderFirstThenUserConfigurationFolder)
{
    const QStringList candidates = ConfigFileCandidates();
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates[0], QStringLiteral("Mevra.ini"));
    EXPECT_EQ(candidates[1],
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Corvane/Mevra.ini"));
}

TEST_F(ConfigLocationTest, FirstExistingCandidateWins)
{
    struct Case {
        bool inWorkingFolder;
        bool inUserFolder;
        int expected; // index into the candidates, -1 for none
    };
    // The rows cover every combination of the two files. With both present index 0 wins, and with
    // only the user's file the search goes on to index 1.
    const Case cases[] = { { true, true, 0 }, { true, false, 0 }, { false, true, 1 }, { false, false, -1 } };
    const QStringList candidates = Candidates();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inWorkingFolder << c.inUserFolder);
        // Files from the previous round would change this one's result; removing a missing file
        // merely returns false.
        for (const QString& path : candidates)
            QFile::remove(path);
        if (c.inWorkingFolder) {
            ASSERT_TRUE(WriteFile(candidates[0], "[General]\n"));
        }
        if (c.inUserFolder) {
            ASSERT_TRUE(WriteFile(candidates[1], "[General]\n"));
        }
        // A null QString equals an empty one, so the -1 row expects an empty path.
        EXPECT_EQ(FindConfigFile(candidates), c.expected < 0 ? QString() : candidates[c.expected]);
    }
}

TEST_F(ConfigLocationTest, FolderOfThatNameIsNoFile)
{
    const QStringList candidates = Candidates();
    // Makes a directory called Mevra.ini and no user file, so a search that only asked whether the
    // path exists would wrongly accept it.
    ASSERT_TRUE(QDir().mkpath(candidates[0]));
    EXPECT_TRUE(FindConfigFile(candidates).isEmpty());
}

TEST_F(ConfigLocationTest, MissingMessageNamesEveryPlaceLookedIn)
{
    const QStringList candidates = Candidates();
    const QString message = MissingConfigMessage(candidates);
    EXPECT_TRUE(message.contains(QStringLiteral("Mevra.ini")));
    // The relative candidate has to appear as a full path, so that the reader learns which working
    // folder was searched.
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(m_dir.FilePath(QStringLiteral("Mevra.ini")))))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(candidates[1]))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("no alert windows")));
}

// The resolved file reaches every reader, whatever the working folder holds.
TEST_F(ConfigLocationTest, ReadersTakeTheResolvedFile)
{
    const QString userFile = Candidates()[1];
    ASSERT_TRUE(WriteFile(userFile,
        "[General]\ntitle=From Home\nwindow count=1\ndebug=1\n"
        "[Connection]\naddress=example.test:7001\n"
        "[Alert Window 0]\nsubscription=A\ntitle=Alpha\n"));
    // A decoy: a reader that ignored the path it was given would show this title and find neither
    // an address nor an alert window.
    ASSERT_TRUE(m_dir.WriteIni("[General]\ntitle=Working Folder\n"));

    TMainConnectionEnvironment environment = OfflineSessionEnvironment();
    // Has to be set before the environment is moved into the connection.
    environment.ConfigFile = userFile;
    TMainConnection connection(std::move(environment));
    EXPECT_EQ(connection.Address(), "example.test:7001");

    TMainForm form(connection, userFile);
    // The version is written out here, so this line changes with each release, unlike the later
    // test that asks ProductVersion.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("From Home 1.1.24"));
    ASSERT_EQ(form.AlertWindowsListBox->count(), 1);
    EXPECT_EQ(form.AlertWindowsListBox->item(0)->text(), QStringLiteral("Alpha"));

    const std::unique_ptr<TFakeDataForm> fakeData(new TFakeDataForm(connection, userFile));
    EXPECT_FALSE(fakeData->isHidden());
    // The click handler returns the new form, and the unique_ptr takes over deleting it.
    const std::unique_ptr<TFakeDataForm> copy(fakeData->DuplicateButtonClick());
    EXPECT_FALSE(copy->isHidden());
}

// A user folder may hold characters that no 8-bit code page has (on Windows the
// path would not survive a trip through the system text).
TEST_F(ConfigLocationTest, AFolderWithCharactersOutsideTheCodePageIsFoundAndRead)
{
    // The last character before the slash lies beyond U+FFFF and takes two UTF-16 units, so
    // surrogate pairs in a path are covered as well.
    const QString userFile = m_userFolder.filePath(
        QStringLiteral("Zo\u00eb \u6771\u4eac \u0416\U0001F600/Corvane/Mevra.ini"));
    ASSERT_TRUE(WriteFile(userFile, "[General]\ntitle=Far Away\n"));
    const QStringList candidates { QStringLiteral("Mevra.ini"), userFile };
    ASSERT_EQ(FindConfigFile(candidates), userFile);
    EXPECT_TRUE(MissingConfigMessage(candidates).contains(QDir::toNativeSeparators(userFile)));

    TMainConnectionEnvironment environment = OfflineSessionEnvironment();
    environment.ConfigFile = userFile;
    TMainConnection connection(std::move(environment));
    TMainForm form(connection, userFile);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Far Away ") + ProductVersion());
}
} // namespace
