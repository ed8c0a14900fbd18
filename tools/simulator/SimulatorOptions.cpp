/*
 * Turns the text of simulator options into fields of TSimulatorOptions, returning false for text
 * it does not accept. ParseSimulatorFault tries its own names first and passes the rest to
 * ParseHostileFault. That one may already have changed options when it returns false, while the
 * other parsers store their values only after all checks, so options should not be used after a
 * failure.
 */
#include "SimulatorOptions.h"

#include <QStringList>

#include <cmath>

bool ParseSimulatorFault(const QString& text, TSimulatorOptions& options)
{
    static const QString dropPrefix = QStringLiteral("drop-after:");
    if (text.startsWith(dropPrefix)) {
        bool ok = false;
        // An empty rest, trailing letters and numbers beyond 32 bits all fail here. 0 is accepted
        // and means a close without any alert.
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
    return ParseHostileFault(text, options);
}

bool ParseHostileFault(const QString& text, TSimulatorOptions& options)
{
    static const struct {
        const char* Name;
        TSimulatorFault Fault;
    } plain[] = {
        { "bomb", TSimulatorFault::Bomb },
        { "truncate", TSimulatorFault::Truncate },
        { "end-stream", TSimulatorFault::EndStream },
        { "trickle", TSimulatorFault::Trickle },
        { "half-open", TSimulatorFault::HalfOpen },
        { "mute", TSimulatorFault::Mute },
        { "answer-flood", TSimulatorFault::AnswerFlood },
        { "stop-flood", TSimulatorFault::StopFlood },
    };
    for (const auto& entry : plain) {
        if (text == QLatin1String(entry.Name)) {
            options.Fault = entry.Fault;
            return true;
        }
    }
    // Even an empty text splits into one empty part, so front() below has something to return.
    const QStringList parts = text.split(QLatin1Char(':'));
    // An index past the end gives an empty string, which fails to convert, so no separate size
    // check is needed. After a failure value is 0.
    const auto number = [&](int index, int& value) {
        bool ok = false;
        value = parts.value(index).toInt(&ok);
        return ok;
    };
    // Negative counts are accepted, unlike in the other forms. A length with the top bit set has
    // to be written that way: claim:-1 works, claim:4294967295 does not fit an int and fails.
    if (parts.front() == QLatin1String("claim") && parts.size() == 2) {
        options.Fault = TSimulatorFault::Claim;
        return number(1, options.FaultCount);
    }
    if (parts.front() == QLatin1String("bitflip") && parts.size() <= 2) {
        options.Fault = TSimulatorFault::BitFlip;
        // -1 marks that no bit was named. A typed index must be 0 or more, so the mark cannot be
        // entered by hand.
        options.FaultCount = -1;
        return parts.size() == 1 || (number(1, options.FaultCount) && options.FaultCount >= 0);
    }
    if (parts.front() != QLatin1String("hostile-alert") || parts.size() < 2 || parts.size() > 3)
        return false;
    static const struct {
        const char* Name;
        THostileAlert Alert;
    } alerts[] = {
        { "long-symbol", THostileAlert::LongSymbol },
        { "many-pairs", THostileAlert::ManyPairs },
        { "bad-escapes", THostileAlert::BadEscapes },
        { "odd-numbers", THostileAlert::OddNumbers },
        { "long-list", THostileAlert::LongList },
        { "symbol-churn", THostileAlert::SymbolChurn },
    };
    for (const auto& entry : alerts) {
        if (parts[1] != QLatin1String(entry.Name))
            continue;
        options.Fault = TSimulatorFault::HostileAlert;
        options.HostileAlert = entry.Alert;
        // Only the churn takes a count: how many distinct symbols it adds.
        options.FaultCount = 100000;
        // Without a third part the default of 100,000 stands.
        if (parts.size() == 2)
            return true;
        // A third part is valid only for symbol-churn and must be positive: symbol-churn:500
        // passes, long-list:500 is refused.
        return entry.Alert == THostileAlert::SymbolChurn && number(2, options.FaultCount)
            && options.FaultCount > 0;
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
    // Each prefix includes its colon, so "fail-upload" alone matches nothing. Once a prefix fits,
    // a bad number fails at once and no other entry is tried.
    for (const auto& entry : counted) {
        const QLatin1String prefix(entry.Prefix);
        if (!text.startsWith(prefix))
            continue;
        bool ok = false;
        const int value = text.mid(prefix.size()).toInt(&ok);
        if (!ok || value < 0)
            return false;
        // 0 is a useful value: the gateway numbers uploads from 0, so fail-upload:0 hits the first
        // one.
        options.TunnelFault = entry.Fault;
        options.TunnelFaultValue = value;
        return true;
    }
    return false;
}

bool ParseFlood(const QString& text, TSimulatorOptions& options)
{
    bool ok = false;
    // Read as 64 bits, so counts above 2,147,483,647 work too.
    const qint64 count = text.toLongLong(&ok);
    if (!ok || count <= 0)
        return false;
    options.FloodCount = count;
    return true;
}

bool ParsePaced(const QString& text, TSimulatorOptions& options)
{
    // The category may itself hold ":", so only the first two separate.
    const qsizetype first = text.indexOf(QLatin1Char(':'));
    if (first < 0)
        return false;
    // For "2.5:60:a:b" this gives rate 2.5, 60 seconds and category "a:b". With only one colon
    // second is -1 and the rest of the text is the duration.
    const qsizetype second = text.indexOf(QLatin1Char(':'), first + 1);
    bool rateOk = false;
    bool secondsOk = false;
    const double rate = text.left(first).toDouble(&rateOk);
    const double seconds
        = (second < 0 ? text.mid(first + 1) : text.mid(first + 1, second - first - 1)).toDouble(&secondsOk);
    // The negated comparisons also turn away NaN.
    if (!rateOk || !secondsOk || !(rate > 0) || !(seconds > 0) || std::isinf(rate) || std::isinf(seconds))
        return false;
    const QString category = second < 0 ? QString() : text.mid(second + 1);
    // "2:60" leaves the category open, but "2:60:" is refused, since the second colon announces a
    // name.
    if (second >= 0 && category.isEmpty())
        return false;
    options.PacedRate = rate;
    options.PacedSeconds = seconds;
    options.PacedCategory = category.toStdString();
    return true;
}

bool ParseOutage(const QString& text, TSimulatorOptions& options)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    bool everyOk = false;
    bool downOk = false;
    // "60:10" means ten seconds down in every sixty; "10:10" is refused below.
    const int every = parts[0].toInt(&everyOk);
    const int down = parts[1].toInt(&downOk);
    // Some time up between outages, or the demo never shows live data.
    if (!everyOk || !downOk || down <= 0 || every <= down)
        return false;
    options.OutageEverySeconds = every;
    options.OutageSeconds = down;
    return true;
}
