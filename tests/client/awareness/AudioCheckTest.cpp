/*
 * Runs CheckAudio on a fake player and a fake speaker and compares its report and status with a
 * table of cases. An empty reason means that side works; a text is the reason it cannot, and is
 * repeated in the report.
 */
#include "AudioCheck.h"

#include "FakeAwareness.h"

#include <gtest/gtest.h>

#include <QTextStream>

namespace {

TEST(AudioCheckTest, SaysWhatPlaysAndWhyNothingCan)
{
    struct TCase {
        const char* what;
        QString noOutput;
        QString noSpeech;
        // A missing audio output still gives 0; of these cases only the missing voice gives 1.
        int status;
        QString expected;
    };
    const TCase cases[] = {
        { "both work", {}, {}, 0,
            QStringLiteral("sound: /s/chime.wav plays\n"
                           "speech: the text-to-speech engine is loaded and says IBM\n") },
        { "no audio output", QStringLiteral("No audio output"), {}, 0,
            QStringLiteral(
                "sound: none can play here: No audio output\n"
                "speech: the text-to-speech engine is loaded; without an audio output it has nothing "
                "to speak on\n") },
        { "no voice", {}, QStringLiteral("No text-to-speech engine is installed"), 1,
            QStringLiteral("sound: /s/chime.wav plays\n"
                           "speech: No text-to-speech engine is installed\n") },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSoundPlayer player;
        player.Why = c.noOutput;
        FakeSymbolSpeaker speaker;
        speaker.Why = c.noSpeech;
        QString text;
        QTextStream out(&text);
        EXPECT_EQ(CheckAudio(player, speaker, QStringLiteral("/s/chime.wav"), out, 50), c.status);
        out.flush();
        EXPECT_EQ(text, c.expected);
        // The wave is handed to the player only when there is an output to play it on.
        EXPECT_EQ(player.Plays.size(), c.noOutput.isEmpty() ? 1U : 0U);
    }
}

} // namespace
