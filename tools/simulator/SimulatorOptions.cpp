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

bool ParseTunnelFault(const QString& text, TSimulatorOptions& options)
{
    if (text == QLatin1String("none")) {
        options.TunnelFault = TTunnelFault::None;
        return true;
    }
    static const struct {
        const char* Prefix;
        TTunnelFault Fault;
    } counted[] = {
        { "fail-upload:", TTunnelFault::FailUpload },
        { "stall-upload:", TTunnelFault::StallUpload },
        { "end-download-after:", TTunnelFault::EndDownloadAfter },
    };
    for (const auto& entry : counted) {
        const QLatin1String prefix(entry.Prefix);
        if (!text.startsWith(prefix))
            continue;
        bool ok = false;
        const int value = text.mid(prefix.size()).toInt(&ok);
        if (!ok || value < 0)
            return false;
        options.TunnelFault = entry.Fault;
        options.TunnelFaultValue = value;
        return true;
    }
    return false;
}
