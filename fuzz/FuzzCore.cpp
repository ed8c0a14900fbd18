#include "FuzzCore.h"

#include "DebugLog.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

void PrepareFuzzProcess()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Qt's warnings about odd input would flood the output; a fatal message still ends the run.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
            std::abort();
        }
    });
}

void RouteFuzzDebugLog()
{
    // Errors from outside input are expected and only logged; an assertion is
    // a programming error, whichever input leads to it.
    SetDebugLogSink([](const std::string& line) {
        FuzzCheck(line.find("Class=EAssertionFailed") == std::string::npos, "no assertion fails");
    });
}

void InitializeFuzzCoreApplication(int* argc, char*** argv)
{
    if (QCoreApplication::instance())
        return;
    PrepareFuzzProcess();
    // Lives until the process ends, like the program's own application object.
    static QCoreApplication* application = new QCoreApplication(*argc, *argv);
    (void)application;
    RouteFuzzDebugLog();
}

void DrainEvents()
{
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

std::uint8_t TFuzzInput::Byte()
{
    if (m_data.empty())
        return 0;
    const auto value = static_cast<std::uint8_t>(m_data.front());
    m_data.remove_prefix(1);
    return value;
}

std::string_view TFuzzInput::Take(std::size_t count)
{
    const std::string_view taken = m_data.substr(0, std::min(count, m_data.size()));
    m_data.remove_prefix(taken.size());
    return taken;
}

std::string_view TFuzzInput::Rest()
{
    return Take(m_data.size());
}

void SendPostedEvents()
{
    QCoreApplication::sendPostedEvents();
}

void FuzzCheck(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
