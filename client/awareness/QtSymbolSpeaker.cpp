// The speaker of a build with Qt's speech module.
#include "SoundPlayer.h"

#include <QObject>
#include <QTextToSpeech>

#include <memory>

namespace {

// Unavailable() and Say() both reach the engine through Speech(), so whichever runs first creates
// it and connects its signals. The lambdas read the inherited callbacks when a signal arrives, so
// a callback may be set or replaced after that.
class TQtSymbolSpeaker final : public TSymbolSpeaker {
public:
    QString Unavailable() const override
    {
        // Asked before Speech(), so that no engine object is made where none is installed.
        if (QTextToSpeech::availableEngines().isEmpty())
            return QStringLiteral("No text-to-speech engine is installed");
        const QTextToSpeech& speech = Speech();
        if (speech.state() == QTextToSpeech::Error)
            return QStringLiteral("The text-to-speech engine failed: ") + speech.errorString();
        if (speech.availableVoices().isEmpty())
            return QStringLiteral("The text-to-speech engine has no voice");
        return {};
    }

    void Say(const QString& text, double volume) override
    {
        QTextToSpeech& speech = Speech();
        // What is cut short here is not a speech that finished.
        m_stopping = true;
        speech.stop(QTextToSpeech::BoundaryHint::Immediate);
        // Lowered before say(), so the Ready state that ends the new text still reaches
        // OnFinished.
        m_stopping = false;
        speech.setVolume(volume);
        speech.say(text);
    }

private:
    // Made on first use: starting an engine loads its voices.
    QTextToSpeech& Speech() const
    {
        if (!m_speech) {
            m_speech = std::make_unique<QTextToSpeech>();
            QObject::connect(m_speech.get(), &QTextToSpeech::stateChanged, m_speech.get(),
                [this](QTextToSpeech::State state) {
                    if (state == QTextToSpeech::Speaking && OnSpeaking)
                        OnSpeaking();
                    if (state == QTextToSpeech::Ready && !m_stopping && OnFinished)
                        OnFinished();
                });
            // A failure calls OnFailed and then OnFinished, so a caller that waits for the speaker
            // to be free is released after an error too.
            QObject::connect(m_speech.get(), &QTextToSpeech::errorOccurred, m_speech.get(),
                [this](QTextToSpeech::ErrorReason, const QString& why) {
                    if (OnFailed)
                        OnFailed(why);
                    if (OnFinished)
                        OnFinished();
                });
        }
        return *m_speech;
    }

    // Mutable because the const Unavailable() may be the call that creates the engine.
    mutable std::unique_ptr<QTextToSpeech> m_speech;
    bool m_stopping = false;
};

} // namespace

std::unique_ptr<TSymbolSpeaker> MakeSymbolSpeaker()
{
    return std::make_unique<TQtSymbolSpeaker>();
}
