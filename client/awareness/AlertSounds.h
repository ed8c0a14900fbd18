#pragma once

#include "AlertSoundRules.h"
#include "SoundChoice.h"

#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class TSoundPlayer;
class TSymbolSpeaker;

// The sound of every alert window: each window's choice, the volume and the
// mute switch, the rate limits of TAlertSoundRules, and the player and
// speaker that make the sound. A file that cannot be played is written to the
// debug log once and the window stays silent.
class TAlertSounds {
public:
    // The player and speaker may be null (nothing is played or said) and must
    // outlive this object; the built-in sounds are read from soundFolder.
    TAlertSounds(TSoundPlayer* player, TSymbolSpeaker* speaker, QString soundFolder);

    void SetChoice(const std::string& windowId, const TSoundChoice& choice);
    TSoundChoice Choice(const std::string& windowId) const;

    // Volume in percent, 0 to 100 (values outside are clamped).
    void SetVolume(int percent);
    int Volume() const { return m_volume; }
    // While muted the rate limits still count alerts, so unmuting in the middle
    // of a burst does not sound its rest.
    void SetMuted(bool muted) { m_muted = muted; }
    bool Muted() const { return m_muted; }

    // An alert arrived in the window with these symbols, at nowMs on a
    // monotonic clock.
    void AlertDelivered(const std::string& windowId, const std::vector<std::string>& symbols, std::int64_t nowMs);

    // Why "Speak symbol" cannot be used; empty when it can.
    QString SpeechUnavailable() const;
    // The file a window's choice plays; empty for none and speak.
    QString SoundFile(const TSoundChoice& choice) const;

private:
    void ReportUnplayable(const QString& path, const QString& why);

    TSoundPlayer* m_player;
    TSymbolSpeaker* m_speaker;
    QString m_soundFolder;
    TAlertSoundRules m_rules;
    std::map<std::string, TSoundChoice> m_choices;
    int m_volume = 80;
    bool m_muted = false;
    // Files already reported as unplayable: one line each, not one per alert.
    std::set<QString> m_reported;
    bool m_speechReported = false;
};
