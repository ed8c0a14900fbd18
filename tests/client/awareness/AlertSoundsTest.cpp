/*
 * Drives TAlertSounds with a recording player and speaker, and checks which sound or spoken symbol
 * each delivered alert leads to. A test picks a choice for a window id with SetChoice, hands in
 * symbols with a time in milliseconds through AlertDelivered, then reads what the fakes recorded.
 * The choice has to come first, because a window without one stays silent. Debug lines are counted
 * with a recorder where a failure must be reported just once. The last test covers the stored text
 * form of a choice by itself.
 */
#include "AlertSounds.h"

#include "DebugLogRecorder.h"
#include "FakeAwareness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const std::string Window = "QS_NEW_HIGH";

class AlertSoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that could not be made.
        ASSERT_TRUE(m_folder.isValid());
        for (const char* name : { "chime.wav", "ping.wav", "knock.wav" }) {
            QFile file(m_folder.filePath(QLatin1String(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Four bytes will do: the fake player records the path and decodes nothing, but the
            // file has to exist, since a missing one is refused before it reaches the player.
            file.write("RIFF");
        }
    }

    QString InFolder(const char* name) const { return QDir(m_folder.path()).filePath(QLatin1String(name)); }

    // The folder and both fakes stand above m_sounds because members are built in declaration
    // order and destroyed in reverse: m_sounds takes their path and addresses when it is built.
    QTemporaryDir m_folder;
    FakeSoundPlayer m_player;
    FakeSymbolSpeaker m_speaker;
    // This clock stands still at 0. Tests using m_sounds give the time with each alert; the one
    // that needs a moving clock builds its own object.
    TAlertSounds m_sounds { &m_player, &m_speaker, m_folder.path(), [] { return std::int64_t { 0 }; } };
};

TEST_F(AlertSoundsTest, EachChoicePlaysItsSoundAtTheVolume)
{
    struct {
        TSoundChoice Choice;
        const char* File;
    } const cases[] = {
        { { TSoundKind::Chime, {} }, "chime.wav" },
        { { TSoundKind::Ping, {} }, "ping.wav" },
        { { TSoundKind::Knock, {} }, "knock.wav" },
        { { TSoundKind::File, {} }, "ping.wav" },
    };
    m_sounds.SetVolume(40);
    std::int64_t now = 0;
    for (const auto& c : cases) {
        TSoundChoice choice = c.Choice;
        // The folder's path is known only at run time, so the table holds bare names and the File
        // case gets its full path here.
        if (choice.Kind == TSoundKind::File)
            choice.File = InFolder(c.File);
        m_sounds.SetChoice(Window, choice);
        m_player.Plays.clear();
        // Every case sends the same symbol to the same window, so each comes two minutes after the
        // last; close together, the repeat would be silent whatever the choice.
        now += 120'000;
        m_sounds.AlertDelivered(Window, { "AAPL" }, now);
        ASSERT_EQ(m_player.Plays.size(), 1U) << c.File;
        EXPECT_EQ(m_player.Plays[0].Path, InFolder(c.File));
        // The volume is set in percent and reaches the player as a fraction: 40 becomes 0.4.
        EXPECT_DOUBLE_EQ(m_player.Plays[0].Volume, 0.4);
    }
    EXPECT_TRUE(m_speaker.Said.empty());
}

TEST_F(AlertSoundsTest, SpeakSaysTheSymbolAndNoneStaysSilent)
{
    m_sounds.SetChoice(Window, { TSoundKind::Speak, {} });
    m_sounds.AlertDelivered(Window, { "MSFT" }, 0);
    m_sounds.SetChoice("other", { TSoundKind::None, {} });
    m_sounds.AlertDelivered("other", { "IBM" }, 0);
    // A window that was never given a choice behaves like one set to None.
    m_sounds.AlertDelivered("never chosen", { "IBM" }, 0);
    EXPECT_EQ(m_speaker.Said, std::vector<QString> { QStringLiteral("MSFT") });
    EXPECT_TRUE(m_player.Plays.empty());

    // A speaker without a voice says nothing, the menu is told why and the
    // debug window gets one line.
    const DebugLogRecorder log;
    m_speaker.Why = QStringLiteral("no voice");
    m_sounds.AlertDelivered(Window, { "ORCL" }, 5000);
    m_sounds.AlertDelivered(Window, { "GE" }, 7000);
    // The one entry is still MSFT from above; neither ORCL nor GE was added.
    EXPECT_EQ(m_speaker.Said.size(), 1U);
    EXPECT_EQ(m_sounds.SpeechUnavailable(), QStringLiteral("no voice"));
    ASSERT_EQ(log.Lines().size(), 1U);
    EXPECT_NE(log.Lines()[0].find("no voice"), std::string::npos);
}

TEST_F(AlertSoundsTest, SpokenSymbolsOfSeveralWindowsTakeTurnsAndTheOldestWaitingGoesFirst)
{
    std::int64_t now = 0;
    // The clock reads now by reference, so the test can move the time at which a waiting symbol
    // starts. Finish itself carries no time.
    TAlertSounds sounds(&m_player, &m_speaker, m_folder.path(), [&now] { return now; });
    const std::vector<std::string> windows { "A", "B", "C", "D", "E", "F" };
    for (const std::string& window : windows)
        sounds.SetChoice(window, { TSoundKind::Speak, {} });
    for (const std::string& window : windows)
        sounds.AlertDelivered(window, { "SYM" + window }, 0);
    // The first is said; nothing cuts it off. Of the five that came meanwhile
    // the newest three wait.
    EXPECT_EQ(m_speaker.Said, std::vector<QString> { QStringLiteral("SYMA") });
    std::vector<QString> expected { QStringLiteral("SYMA") };
    for (const char* next : { "SYMD", "SYME", "SYMF" }) {
        // D, E and F start at 700, 1400 and 2100 ms. B and C were pushed out by newer symbols and
        // are not said later either.
        now += 700;
        m_speaker.Finish();
        expected.emplace_back(QLatin1String(next));
        EXPECT_EQ(m_speaker.Said, expected);
    }
    // Nothing waits any more, so finishing F starts nothing.
    m_speaker.Finish();
    EXPECT_EQ(m_speaker.Said, expected);

    // Free again: the next is said at once.
    sounds.AlertDelivered("A", { "IBM" }, 5000);
    expected.emplace_back(QStringLiteral("IBM"));
    EXPECT_EQ(m_speaker.Said, expected);
    // A speaker that never says it is done is taken as free after a while.
    sounds.AlertDelivered("B", { "GE" }, 5000 + TAlertSounds::MaxSpeechMs - 1);
    // One millisecond short of the limit IBM still counts as being spoken, so GE waits.
    EXPECT_EQ(m_speaker.Said, expected);
    // At exactly the limit the speaker counts as free. T's arrival is what sets speech going
    // again, but GE has waited longer and goes first; T takes its place in the queue.
    sounds.AlertDelivered("C", { "T" }, 5000 + TAlertSounds::MaxSpeechMs);
    expected.emplace_back(QStringLiteral("GE"));
    EXPECT_EQ(m_speaker.Said, expected);
    // T starts when GE finishes, and only the clock can tell when that is. At 16 s, KO arrives 4 s
    // into T and has to wait.
    now = 16'000;
    m_speaker.Finish();
    expected.emplace_back(QStringLiteral("T"));
    EXPECT_EQ(m_speaker.Said, expected);

    // Muting drops what waits.
    sounds.AlertDelivered("D", { "KO" }, 20'000);
    // Sound is back on before the speaker finishes, so KO's silence shows that muting emptied the
    // queue rather than just held it.
    sounds.SetMuted(true);
    sounds.SetMuted(false);
    m_speaker.Finish();
    EXPECT_EQ(m_speaker.Said, expected);
}

TEST_F(AlertSoundsTest, MuteSilencesWhileTheRulesKeepCounting)
{
    m_sounds.SetChoice(Window, { TSoundKind::Chime, {} });
    m_sounds.SetMuted(true);
    m_sounds.AlertDelivered(Window, { "AAPL" }, 0);
    EXPECT_TRUE(m_player.Plays.empty());
    // Unmuted within the burst's second: the burst's rest stays silent, and
    // the muted symbol counts as had.
    m_sounds.SetMuted(false);
    m_sounds.AlertDelivered(Window, { "MSFT" }, 500);
    // AAPL comes after the burst's second has passed, so only its earlier, muted alert can keep it
    // silent.
    m_sounds.AlertDelivered(Window, { "AAPL" }, 2000);
    EXPECT_TRUE(m_player.Plays.empty());
    // Same time, new symbol: IBM plays, so the silent AAPL just before it did not open a burst of
    // its own.
    m_sounds.AlertDelivered(Window, { "IBM" }, 2000);
    EXPECT_EQ(m_player.Plays.size(), 1U);
}

TEST_F(AlertSoundsTest, AnUnplayableFileIsOneDebugLineAndSilence)
{
    const DebugLogRecorder log;
    const QString missing = InFolder("gone.wav");
    m_sounds.SetChoice(Window, { TSoundKind::File, missing });
    // 300 alerts two seconds apart, each with a new symbol, so that neither the burst rule nor the
    // repeat rule is what keeps them quiet.
    for (std::int64_t now = 0; now < 600'000; now += 2000)
        m_sounds.AlertDelivered(Window, { "S" + std::to_string(now) }, now);
    EXPECT_TRUE(m_player.Plays.empty());
    ASSERT_EQ(log.Lines().size(), 1U);
    EXPECT_NE(log.Lines()[0].find("gone.wav does not exist"), std::string::npos) << log.Lines()[0];

    // The player's own report of a file it cannot decode is one line as well.
    m_sounds.SetChoice(Window, { TSoundKind::Chime, {} });
    m_player.OnUnplayable(InFolder("chime.wav"), QStringLiteral("is not a WAV file that can be played"));
    m_player.OnUnplayable(InFolder("chime.wav"), QStringLiteral("is not a WAV file that can be played"));
    // One line for the missing file and one for the two identical reports.
    EXPECT_EQ(log.Lines().size(), 2U);
}

TEST(SoundChoiceTest, StoredTextReadsBackAndAnythingElseIsNone)
{
    // The path with a space shows that the text after the file prefix is kept whole.
    for (const TSoundChoice& choice : { TSoundChoice { TSoundKind::None, {} }, TSoundChoice { TSoundKind::Chime, {} },
             TSoundChoice { TSoundKind::Ping, {} }, TSoundChoice { TSoundKind::Knock, {} },
             TSoundChoice { TSoundKind::Speak, {} }, TSoundChoice { TSoundKind::File, QStringLiteral("/x/a b.wav") } })
        EXPECT_EQ(ParseSoundChoice(SoundChoiceText(choice)), choice) << SoundChoiceText(choice).toStdString();
    // Blanks around the word and its case do not matter.
    EXPECT_EQ(ParseSoundChoice(QStringLiteral(" Chime ")).Kind, TSoundKind::Chime);
    // A file choice without a path has nothing to play and reads as None.
    EXPECT_EQ(ParseSoundChoice(QStringLiteral("file:")).Kind, TSoundKind::None);
    EXPECT_EQ(ParseSoundChoice(QStringLiteral("trumpet")).Kind, TSoundKind::None);
}

} // namespace
