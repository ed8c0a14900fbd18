#include "AlertSounds.h"

#include "DebugLog.h"
#include "SoundPlayer.h"
#include "SystemText.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

TAlertSounds::TAlertSounds(TSoundPlayer* player, TSymbolSpeaker* speaker, QString soundFolder)
    : m_player(player)
    , m_speaker(speaker)
    , m_soundFolder(std::move(soundFolder))
{
    if (m_player)
        m_player->OnUnplayable = [this](const QString& path, const QString& why) { ReportUnplayable(path, why); };
    if (m_speaker) {
        m_speaker->OnFailed = [this](const QString& why) {
            if (!std::exchange(m_speechReported, true))
                DebugLog("Speaking a symbol failed: " + ToSystemText(why));
        };
    }
}

void TAlertSounds::SetChoice(const std::string& windowId, const TSoundChoice& choice)
{
    m_choices[windowId] = choice;
    // A file chosen again gets a fresh chance to be reported.
    m_reported.erase(SoundFile(choice));
    m_speechReported = false;
}

TSoundChoice TAlertSounds::Choice(const std::string& windowId) const
{
    const auto found = m_choices.find(windowId);
    return found == m_choices.end() ? TSoundChoice {} : found->second;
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
    if (choice.Kind == TSoundKind::None)
        return;
    const std::optional<std::string> symbol = m_rules.Decide(windowId, symbols, nowMs);
    if (!symbol || m_muted)
        return;
    const double volume = m_volume / 100.0;
    if (choice.Kind == TSoundKind::Speak) {
        const QString unavailable = SpeechUnavailable();
        if (unavailable.isEmpty())
            m_speaker->Say(FromSystemText(*symbol), volume);
        else if (!std::exchange(m_speechReported, true))
            DebugLog("Speak symbol is not available: " + ToSystemText(unavailable) + "; the window stays silent");
        return;
    }
    const QString path = SoundFile(choice);
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable()) {
        ReportUnplayable(path, file.exists() ? QStringLiteral("cannot be read") : QStringLiteral("does not exist"));
        return;
    }
    if (m_player)
        m_player->PlayWave(path, volume);
}

void TAlertSounds::ReportUnplayable(const QString& path, const QString& why)
{
    if (m_reported.insert(path).second)
        DebugLog("Sound file " + ToSystemText(path) + " " + ToSystemText(why) + "; its window stays silent");
}
