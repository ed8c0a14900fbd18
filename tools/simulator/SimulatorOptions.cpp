#include "SimulatorOptions.h"

bool ParseSimulatorFault(const QString& text, TSimulatorOptions& options)
{
    static const QString dropPrefix = QStringLiteral("drop-after:");
    if (text.startsWith(dropPrefix)) {
        bool ok = false;
        const int count = text.mid(dropPrefix.size()).toInt(&ok);
        if (!ok || count < 0)
            return false;
        options.Fault = TSimulatorFault::DropAfter;
        options.FaultCount = count;
        return true;
    }
    static const struct {
        const char* Name;
        TSimulatorFault Fault;
    } plain[] = {
        { "none", TSimulatorFault::None },
        { "no-ping", TSimulatorFault::NoPing },
        { "corrupt", TSimulatorFault::Corrupt },
        { "oversized", TSimulatorFault::Oversized },
        { "negative", TSimulatorFault::Negative },
        { "stop", TSimulatorFault::Stop },
    };
    for (const auto& entry : plain) {
        if (text == QLatin1String(entry.Name)) {
            options.Fault = entry.Fault;
            return true;
        }
    }
    return false;
}
