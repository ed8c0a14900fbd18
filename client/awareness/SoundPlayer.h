#pragma once

#include <QString>

#include <functional>
#include <memory>

// Plays WAV files. The Qt Multimedia player stands behind it where the module
// is built; elsewhere a player that reports every file as unplayable.
class TSoundPlayer {
public:
    virtual ~TSoundPlayer() = default;
    // Empty when there is an audio output to play on; otherwise why not.
    virtual QString NoOutput() const = 0;
    // Starts the file at a volume from 0 to 1 and returns at once.
    virtual void PlayWave(const QString& path, double volume) = 0;

    // A file that cannot be played (missing, unreadable, not a WAV the player
    // decodes) and why; may come later than the PlayWave that tried it.
    std::function<void(const QString& path, const QString& why)> OnUnplayable;
    // A file that has started to sound.
    std::function<void(const QString& path)> OnPlaying;
};

// Says a text aloud, through Qt's speech module where it is built.
class TSymbolSpeaker {
public:
    virtual ~TSymbolSpeaker() = default;
    // Empty when the speaker can speak; otherwise why not, for the menu.
    virtual QString Unavailable() const = 0;
    // Says the text at a volume from 0 to 1, cutting short what it was saying.
    virtual void Say(const QString& text, double volume) = 0;

    // Speech that failed once started, and why.
    std::function<void(const QString& why)> OnFailed;
    // Speech that has started to sound.
    std::function<void()> OnSpeaking;
    // The text asked for is said, or failed: the speaker is free again.
    std::function<void()> OnFinished;
};

// The players of this build: Qt's where its modules are present, otherwise
// ones that say they are missing.
std::unique_ptr<TSoundPlayer> MakeSoundPlayer();
std::unique_ptr<TSymbolSpeaker> MakeSymbolSpeaker();
