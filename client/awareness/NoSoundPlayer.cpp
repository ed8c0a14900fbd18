// The players of a build without Qt Multimedia: every file is reported as
// unplayable, once per alert that tries it (the caller keeps it to one line).
#include "SoundPlayer.h"

namespace {

class TNoSoundPlayer final : public TSoundPlayer {
public:
    QString NoOutput() const override { return QStringLiteral("This build has no sound output"); }
    void PlayWave(const QString& path, double) override
    {
        if (OnUnplayable)
            OnUnplayable(path, QStringLiteral("cannot be played: this build has no sound output"));
    }
};

} // namespace

std::unique_ptr<TSoundPlayer> MakeSoundPlayer()
{
    return std::make_unique<TNoSoundPlayer>();
}
