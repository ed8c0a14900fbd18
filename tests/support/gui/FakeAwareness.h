#pragma once

#include "DesktopNotifier.h"
#include "SoundPlayer.h"

#include <QString>

#include <string>
#include <vector>

// A sound player that records what it is asked to play, and says it plays.
class FakeSoundPlayer final : public TSoundPlayer {
public:
    struct TPlay {
        QString Path;
        double Volume;
    };
    QString NoOutput() const override { return Why; }
    void PlayWave(const QString& path, double volume) override
    {
        Plays.push_back({ path, volume });
        if (OnPlaying)
            OnPlaying(path);
    }
    // When set, there is no audio output.
    QString Why;
    std::vector<TPlay> Plays;
};

// A speaker that records what it is asked to say; Why, when set, makes it
// unavailable. Finish() ends what it says, as the engine reports it.
class FakeSymbolSpeaker final : public TSymbolSpeaker {
public:
    QString Unavailable() const override { return Why; }
    void Say(const QString& text, double) override
    {
        Said.push_back(text);
        if (OnSpeaking)
            OnSpeaking();
    }
    void Finish()
    {
        if (OnFinished)
            OnFinished();
    }
    QString Why;
    std::vector<QString> Said;
};

// A notifier that records the notifications it is asked to show; Why, when
// set, makes it unavailable.
class FakeDesktopNotifier final : public TDesktopNotifier {
public:
    struct TShown {
        std::string WindowId;
        QString Text;
    };
    QString Unavailable() const override { return Why; }
    void Show(const std::string& windowId, const QString& text) override { Shown.push_back({ windowId, text }); }
    QString Why;
    std::vector<TShown> Shown;
};
