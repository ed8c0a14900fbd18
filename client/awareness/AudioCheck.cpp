/*
 * Tries the sound output first and the speech engine second. Each try hangs temporary callbacks on
 * the object, starts it, and runs a local event loop until a callback has changed a local variable
 * or the time is up. The callbacks refer to locals of CheckAudio, so they are taken off again
 * before those go out of scope. The sound's result is kept in passed and joined with the speech's
 * result at the end.
 */
#include "AudioCheck.h"

#include "SoundPlayer.h"

#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <functional>

namespace {

const QString CheckedSymbol = QStringLiteral("IBM");

// Runs the event loop until done() or the time is up; whether done() holds.
bool WaitFor(const std::function<bool()>& done, int waitMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // The loop is the timer's context object, so a timeout still pending when WaitFor returns is
    // dropped with the loop.
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    poll.start(20);
    // Tested before the loop starts, because a player may answer from within PlayWave, as the one
    // without sound output does; no wait is needed then.
    if (!done())
        loop.exec();
    return done();
}

} // namespace

int CheckAudio(
    TSoundPlayer& player, TSymbolSpeaker& speaker, const QString& soundFile, QTextStream& out, int waitMs)
{
    bool passed = true;
    const QString noOutput = player.NoOutput();
    if (!noOutput.isEmpty()) {
        out << "sound: none can play here: " << noOutput << '\n';
    } else {
        bool playing = false;
        QString why;
        player.OnPlaying = [&playing](const QString&) { playing = true; };
        player.OnUnplayable = [&why](const QString&, const QString& reason) { why = reason; };
        player.PlayWave(soundFile, 0.3);
        WaitFor([&] { return playing || !why.isEmpty(); }, waitMs);
        player.OnPlaying = nullptr;
        player.OnUnplayable = nullptr;
        if (playing)
            out << "sound: " << soundFile << " plays\n";
        else if (!why.isEmpty())
            out << "sound: " << soundFile << ' ' << why << '\n';
        else
            out << "sound: " << soundFile << " did not start within " << waitMs / 1000.0 << " s\n";
        passed = playing;
    }

    const QString speechUnavailable = speaker.Unavailable();
    if (!speechUnavailable.isEmpty()) {
        out << "speech: " << speechUnavailable << '\n';
        return 1;
    }
    // No sound was tried in this case, so passed is still true and the result is 0.
    if (!noOutput.isEmpty()) {
        out << "speech: the text-to-speech engine is loaded; without an audio output it has nothing to speak "
               "on\n";
        return passed ? 0 : 1;
    }
    bool speaking = false;
    bool finished = false;
    QString failed;
    speaker.OnSpeaking = [&speaking] { speaking = true; };
    speaker.OnFailed = [&failed](const QString& why) { failed = why; };
    speaker.OnFinished = [&finished] { finished = true; };
    speaker.Say(CheckedSymbol, 0.3);
    // Ends at the first sign of speech or failure. The sound, the start of speech and its end can
    // each use up waitMs, so the default of 10000 allows about 30 seconds in all.
    WaitFor([&] { return speaking || !failed.isEmpty(); }, waitMs);
    // The engine is let finish: one ended while it speaks may crash on its way out.
    if (speaking)
        WaitFor([&finished] { return finished; }, waitMs);
    speaker.OnSpeaking = nullptr;
    speaker.OnFailed = nullptr;
    speaker.OnFinished = nullptr;
    if (speaking)
        out << "speech: the text-to-speech engine is loaded and says " << CheckedSymbol << '\n';
    else if (!failed.isEmpty())
        out << "speech: the text-to-speech engine is loaded but failed to speak: " << failed << '\n';
    else
        out << "speech: the text-to-speech engine is loaded but did not start speaking within "
            << waitMs / 1000.0 << " s\n";
    // Having started to speak is enough: a failure or a missing finish after that does not change
    // the result.
    return passed && speaking ? 0 : 1;
}
