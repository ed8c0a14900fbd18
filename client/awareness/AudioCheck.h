#pragma once

#include <QString>

class QTextStream;
class TSoundPlayer;
class TSymbolSpeaker;

// "--check-audio": plays the sound file and has the speaker say a symbol, as
// the alert windows would, and writes one line for the sound and one for the
// speech saying what happened or why it cannot happen here. Waits for each at
// most waitMs, running the event loop. Returns 0 when the speech engine loads
// and the sound plays, or no audio output exists to play it on (the line says
// so); 1 otherwise.
int CheckAudio(TSoundPlayer& player, TSymbolSpeaker& speaker, const QString& soundFile, QTextStream& out,
    int waitMs = 10'000);
