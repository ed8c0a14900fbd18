#pragma once

#include "AlertSoundRules.h"
#include "SoundChoice.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class TSoundPlayer;
class TSymbolSpeaker;

// The sound of every alert window: each window's choice, the volume and the
// mute switch, the rate limits of TAlertSoundRules, and the player and
// speaker that make the sound. A file that cannot be played is written to the
// debug log once and the window stays silent. Spoken symbols of several
// windows take turns: while one is said, the next few wait, and past
// MaxSpeechWaiting the oldest waiting one is dropped.
class TAlertSounds {
public:
    static constexpr std::size_t MaxSpeechWaiting = 3;
    // A speaker that has not said it is done this long after it started is
    // taken to be free again.
    static constexpr std::int64_t MaxSpeechMs = 10'000;

    // The player and speaker may be null (nothing is played or said) and must
    // outlive this object; the built-in sounds are read from soundFolder. The
    // clock (milliseconds on a monotonic clock, as the alerts' times) times
    // the speech's turns.
    TAlertSounds(TSoundPlayer* player, TSymbolSpeaker* speaker, QString soundFolder,
        std::function<std::int64_t()> clock);

    void SetChoice(const std::string& windowId, const TSoundChoice& choice);
    TSoundChoice Choice(const std::string& windowId) const;

    // Volume in percent, 0 to 100 (values outside are clamped).
    void SetVolume(int percent);
    int Volume() const { return m_volume; }
    // While muted the rate limits still count alerts, so unmuting in the middle
    // of a burst does not sound its rest; muting drops the speech that waits.
    void SetMuted(bool muted);
    bool Muted() const { return m_muted; }

    // An alert arrived in the window with these symbols, at nowMs on a
    // monotonic clock.
    void AlertDelivered(const std::string& windowId, const std::vector<std::string>& symbols, std::int64_t nowMs);

    // Why "Speak symbol" cannot be used; empty when it can.
    QString SpeechUnavailable() const;
    // The file a window's choice plays; empty for none and speak.
    QString SoundFile(const TSoundChoice& choice) const;

private:
    struct TSpeech {
        QString Text;
        double Volume;
    };
    void ReportUnplayable(const QString& path, const QString& why);
    void Speak(TSpeech speech, std::int64_t nowMs);
    void SpeechFinished();
    void SayNext(std::int64_t nowMs);

    TSoundPlayer* m_player;
    TSymbolSpeaker* m_speaker;
    QString m_soundFolder;
    std::function<std::int64_t()> m_clock;
    // When the speaker was last given a text it has not finished; none while free.
    std::optional<std::int64_t> m_speakingSinceMs;
    std::deque<TSpeech> m_speechWaiting;
    TAlertSoundRules m_rules;
    std::map<std::string, TSoundChoice> m_choices;
    int m_volume = 80;
    bool m_muted = false;
    // Files already reported as unplayable: one line each, not one per alert.
    std::set<QString> m_reported;
    bool m_speechReported = false;
};
