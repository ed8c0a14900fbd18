// The real players: a built-in WAV through Qt Multimedia and a symbol through
// Qt's speech module, where the machine has a sound output and a voice.
#include "SoundChoice.h"
#include "SoundPlayer.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTextToSpeech>

namespace {

// The folder is a string literal set by the build, so the sounds are found wherever the test is
// run from.
QString BuiltIn(TSoundKind kind)
{
    return QDir(QStringLiteral(RAVELLE_SOUND_DIR)).filePath(BuiltInSoundFileName(kind));
}

TEST(QtPlaybackTest, PlaysTheBuiltInSounds)
{
    // Without an output no sound could start and the wait would only run out, so the test is
    // skipped rather than failed.
    if (QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "no audio output on this machine (no sound card or sound server): nothing to play a WAV on";
    const std::unique_ptr<TSoundPlayer> player = MakeSoundPlayer();
    std::vector<QString> playing;
    std::vector<QString> failed;
    player->OnPlaying = [&playing](const QString& path) { playing.push_back(path); };
    // Failures are collected too, so that a sound that cannot be played ends the wait at once
    // instead of after 10 seconds.
    player->OnUnplayable = [&failed](const QString& path, const QString&) { failed.push_back(path); };
    for (TSoundKind kind : { TSoundKind::Chime, TSoundKind::Ping, TSoundKind::Knock }) {
        player->PlayWave(BuiltIn(kind), 0.05);
        EXPECT_TRUE(RunEventLoopUntil([&] { return playing.size() + failed.size() > 0; }, 10'000))
            << BuiltIn(kind).toStdString();
        // The wait ends on either outcome; this decides which it was. A failed sound leaves
        // playing empty, and one reported twice would show as well.
        EXPECT_EQ(playing, std::vector<QString> { BuiltIn(kind) });
        // The next wait looks at both lists, so a leftover entry would end it before its sound had
        // started.
        playing.clear();
        failed.clear();
    }
}

TEST(QtPlaybackTest, ReportsAFileThatIsNoWave)
{
    if (QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "no audio output on this machine (no sound card or sound server): nothing to play a WAV on";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("noise.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a RIFF file at all");
    // Closing writes the buffered bytes to disk, so the player finds the text and not an empty
    // file.
    file.close();
    const std::unique_ptr<TSoundPlayer> player = MakeSoundPlayer();
    QString failed;
    player->OnUnplayable = [&failed](const QString& unplayable, const QString&) { failed = unplayable; };
    player->PlayWave(path, 0.05);
    EXPECT_TRUE(RunEventLoopUntil([&failed] { return !failed.isEmpty(); }, 10'000));
    EXPECT_EQ(failed, path);
}

TEST(QtPlaybackTest, SpeaksASymbol)
{
    // Made before any skip, so that building the speaker is exercised on machines without an
    // engine too.
    const std::unique_ptr<TSymbolSpeaker> speaker = MakeSymbolSpeaker();
    if (QTextToSpeech::availableEngines().isEmpty())
        GTEST_SKIP() << "no text-to-speech engine installed (Debian package qt6-speech-flite-plugin)";
    if (QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "no audio output on this machine: the speech engine has nothing to speak on";
    // An engine may be installed and still be unable to speak; its own reason goes into the skip
    // message.
    if (!speaker->Unavailable().isEmpty())
        GTEST_SKIP() << "the text-to-speech engine cannot speak here: " << speaker->Unavailable().toStdString();
    bool speaking = false;
    QString failed;
    speaker->OnSpeaking = [&speaking] { speaking = true; };
    speaker->OnFailed = [&failed](const QString& why) { failed = why; };
    speaker->Say(QStringLiteral("AAPL"), 0.05);
    // Either callback ends the wait, and a failure's reason is printed by the check that follows.
    EXPECT_TRUE(RunEventLoopUntil([&] { return speaking || !failed.isEmpty(); }, 20'000));
    EXPECT_TRUE(speaking) << failed.toStdString();
}

} // namespace
