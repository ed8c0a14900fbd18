#pragma once

#include <QString>

// What a window does when an alert arrives: nothing, one of the built-in
// sounds, a WAV file of the user's, or saying the symbol aloud.
enum class TSoundKind { None, Chime, Ping, Knock, File, Speak };

struct TSoundChoice {
    TSoundKind Kind = TSoundKind::None;
    // The absolute path of the WAV file; only for TSoundKind::File.
    QString File;

    friend bool operator==(const TSoundChoice&, const TSoundChoice&) = default;
};

// The stored form: "none", "chime", "ping", "knock", "speak" or "file:" + path.
// Anything else, and "file:" without a path, reads as none.
TSoundChoice ParseSoundChoice(const QString& text);
QString SoundChoiceText(const TSoundChoice& choice);

// The file name of a built-in sound ("chime.wav"); empty for the other kinds.
QString BuiltInSoundFileName(TSoundKind kind);

// Where the built-in sounds are: beside the program ("sounds", the build tree
// and the Windows package) or in the installed data folder
// (<prefix>/share/ravelle-alerts/sounds). Empty when neither holds them.
QString InstalledSoundFolder();
