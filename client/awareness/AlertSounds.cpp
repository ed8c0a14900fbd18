/*
 * Turns an alert into a played file or a spoken symbol. Each alert passes the window's choice, the
 * rate limits and the mute switch, in that order, and then goes to the player or into a short
 * queue for the speaker. The speaker's finished callback takes the next text from that queue, so
 * speech moves on without a timer. Both paths share the debug log, where m_reported and
 * m_speechReported hold back repeated lines.
 */
#include "AlertSounds.h"

#include "DebugLog.h"
#include "SoundPlayer.h"
#include "SystemText.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

TAlertSounds::TAlertSounds(
    TSoundPlayer* player, TSymbolSpeaker* speaker, QString soundFolder, std::function<std::int64_t()> clock)
    : m_player(player)
    , m_speaker(speaker)
    , m_soundFolder(std::move(soundFolder))
    , m_clock(std::move(clock))
{
    if (m_player)
        m_player->OnUnplayable = [this](const QString& path, const QString& why) { ReportUnplayable(path, why); };
    if (m_speaker) {
        m_speaker->OnFailed = [this](const QString& why) {
            if (!std::exchange(m_speechReported, true))
                DebugLog("Speaking a symbol failed: " + ToSystemText(why));
        };
        m_speaker->OnFinished = [this] { SpeechFinished(); };
    }
}

void TAlertSounds::SetChoice(const std::string& windowId, const TSoundChoice& choice)
{
    m_choices[windowId] = choice;
    // A file chosen again gets a fresh chance to be reported.
    m_reported.erase(SoundFile(choice));
    // One flag serves all windows, so setting any window's choice, even to a file, lets the next
    // speech failure be logged again.
    m_speechReported = false;
}

TSoundChoice TAlertSounds::Choice(const std::string& windowId) const
{
    const auto found = m_choices.find(windowId);
    return found == m_choices.end() ? TSoundChoice {} : found->second;
}

void TAlertSounds::SetMuted(bool muted)
{
    m_muted = muted;
    // Only waiting texts go; one being said runs to its end, and SpeechFinished then finds the
    // queue empty.
    if (muted)
        m_speechWaiting.clear();
}

void TAlertSounds::SetVolume(int percent)
{
    m_volume = std::clamp(percent, 0, 100);
}

QString TAlertSounds::SoundFile(const TSoundChoice& choice) const
{
    if (choice.Kind == TSoundKind::File)
        return choice.File;
    const QString builtIn = BuiltInSoundFileName(choice.Kind);
    return builtIn.isEmpty() ? QString() : QDir(m_soundFolder).filePath(builtIn);
}

QString TAlertSounds::SpeechUnavailable() const
{
    return m_speaker ? m_speaker->Unavailable() : QStringLiteral("No speech engine in this build");
}

void TAlertSounds::AlertDelivered(
    const std::string& windowId, const std::vector<std::string>& symbols, std::int64_t nowMs)
{
    const TSoundChoice choice = Choice(windowId);
    // Leaves before the rate limits, so alerts that come while the choice is none are not counted
    // against a sound chosen later.
    if (choice.Kind == TSoundKind::None)
        return;
    const std::optional<std::string> symbol = m_rules.Decide(windowId, symbols, nowMs);
    if (!symbol || m_muted)
        return;
    const double volume = m_volume / 100.0;
    if (choice.Kind == TSoundKind::Speak) {
        const QString unavailable = SpeechUnavailable();
        if (unavailable.isEmpty())
            Speak({ FromSystemText(*symbol), volume }, nowMs);
        else if (!std::exchange(m_speechReported, true))
            DebugLog("Speak symbol is not available: " + ToSystemText(unavailable) + "; the window stays silent");
        return;
    }
    const QString path = SoundFile(choice);
    const QFileInfo file(path);
    // Checked again for each alert, so a file that reappears is played without being chosen again.
    if (!file.isFile() || !file.isReadable()) {
        ReportUnplayable(path, file.exists() ? QStringLiteral("cannot be read") : QStringLiteral("does not exist"));
        return;
    }
    if (m_player)
        m_player->PlayWave(path, volume);
}

void TAlertSounds::Speak(TSpeech speech, std::int64_t nowMs)
{
    m_speechWaiting.push_back(std::move(speech));
    if (m_speechWaiting.size() > MaxSpeechWaiting)
        m_speechWaiting.pop_front();
    // A free speaker starts at once, an overdue one is passed over: with a start at 2000 and no
    // finish, an alert at 12000 gets the oldest waiting text said.
    if (!m_speakingSinceMs || nowMs - *m_speakingSinceMs >= MaxSpeechMs)
        SayNext(nowMs);
}

void TAlertSounds::SpeechFinished()
{
    m_speakingSinceMs.reset();
    SayNext(m_clock());
}

void TAlertSounds::SayNext(std::int64_t nowMs)
{
    if (m_speechWaiting.empty())
        return;
    const TSpeech next = std::move(m_speechWaiting.front());
    m_speechWaiting.pop_front();
    // Set before Say, so a speaker that reports its end from within Say leaves the state free, not
    // busy. m_speaker is not null here: Speak runs only when SpeechUnavailable is empty, and
    // SpeechFinished only as the speaker's callback.
    m_speakingSinceMs = nowMs;
    m_speaker->Say(next.Text, next.Volume);
}

void TAlertSounds::ReportUnplayable(const QString& path, const QString& why)
{
    if (m_reported.insert(path).second)
        DebugLog("Sound file " + ToSystemText(path) + " " + ToSystemText(why) + "; its window stays silent");
}
