// The speaker of a build without Qt's speech module.
#include "SoundPlayer.h"

namespace {

class TNoSymbolSpeaker final : public TSymbolSpeaker {
public:
    QString Unavailable() const override { return QStringLiteral("This build has no text-to-speech"); }
    void Say(const QString&, double) override { }
};

} // namespace

std::unique_ptr<TSymbolSpeaker> MakeSymbolSpeaker()
{
    return std::make_unique<TNoSymbolSpeaker>();
}
