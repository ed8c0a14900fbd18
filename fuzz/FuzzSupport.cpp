#include "FuzzSupport.h"

#include "DebugLog.h"

#include <QApplication>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

void InitializeFuzzApplication(int* argc, char*** argv)
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Lives until the process ends, like the program's own application object.
    static QApplication* application = new QApplication(*argc, *argv);
    (void)application;
    // Errors from outside input are expected and only logged; an assertion is
    // a programming error, whichever input leads to it.
    SetDebugLogSink([](const std::string& line) {
        FuzzCheck(line.find("Class=EAssertionFailed") == std::string::npos, "no assertion fails");
    });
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

const TKindSection EveryKindSections[8] = {
    { "QS_NEW_HIGH", "subscription=QS_NEW_HIGH\r\ncolor=$00E6F5E6\r\n" },
    { "SO_NEW_LOW", "subscription=SO_NEW_LOW\r\ncolor=$00E6E6FA\r\ndisplay=symbol\r\n" },
    { "PL_TOP_GAINERS", "subscription=PL_TOP_GAINERS\r\ncolor=$00FFF0E0\r\ndisplay=pointslist\r\n" },
    { "SL_VOLUME_SPIKE", "subscription=SL_VOLUME_SPIKE\r\ncolor=16777215\r\ndisplay=simplelist\r\n" },
    { "BB_OUTSIDE_BANDS", "subscription=BB_OUTSIDE_BANDS\r\ndisplay=set\r\nextra=Dist\r\n" },
    { "GR_UNUSUAL_VOLUME", "subscription=GR_UNUSUAL_VOLUME\r\ncolor=$0080FFFF\r\ndisplay=grolla-simplelist\r\n" },
    { "ZA_RELATIVE_VOLUME", "subscription=ZA_RELATIVE_VOLUME\r\ncolor=$004040FF\r\ndisplay=zandor-simplelist\r\n" },
    { "HV_TOP_MOVERS",
        "subscription=HV_TOP_MOVERS\r\ndisplay=halvik\r\ncolumns=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\r\n" },
};

void FuzzCheck(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
