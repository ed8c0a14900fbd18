// The players of a build with Qt Multimedia: WAV files through QSoundEffect.
#include "SoundPlayer.h"

#include <QAudioDevice>
#include <QHash>
#include <QMediaDevices>
#include <QObject>
#include <QSoundEffect>
#include <QUrl>

namespace {

class TQtSoundPlayer final : public TSoundPlayer {
public:
    QString NoOutput() const override
    {
        if (QMediaDevices::audioOutputs().isEmpty())
            return QStringLiteral(
                "No audio output: no sound card, or no sound server (PulseAudio or PipeWire) running");
        return {};
    }

    void PlayWave(const QString& path, double volume) override
    {
        QSoundEffect*& effect = m_effects[path];
        if (!effect)
            effect = Load(path);
        effect->setVolume(static_cast<float>(volume));
        // An effect still loading plays once it has loaded; one that failed
        // has been reported already.
        if (effect->status() != QSoundEffect::Error)
            effect->play();
    }

private:
    QSoundEffect* Load(const QString& path)
    {
        // Each file is decoded once and kept: alerts come again and again.
        auto* effect = new QSoundEffect(&m_owner);
        QObject::connect(effect, &QSoundEffect::statusChanged, &m_owner, [this, effect, path] {
            if (effect->status() == QSoundEffect::Error && OnUnplayable)
                OnUnplayable(path, QStringLiteral("is not a WAV file that can be played"));
        });
        QObject::connect(effect, &QSoundEffect::playingChanged, &m_owner, [this, effect, path] {
            if (effect->isPlaying() && OnPlaying)
                OnPlaying(path);
        });
        effect->setSource(QUrl::fromLocalFile(path));
        return effect;
    }

    QObject m_owner;
    QHash<QString, QSoundEffect*> m_effects;
};

} // namespace

std::unique_ptr<TSoundPlayer> MakeSoundPlayer()
{
    return std::make_unique<TQtSoundPlayer>();
}
