// ravelle-sim: a stand-in alert server for development and tests. It speaks
// the server side of the client's protocol on a loopback port and streams
// generated alerts for the categories of a Mevra.ini.
#include "AlertServerSimulator.h"
#include "SimulatorOptions.h"
#include "SystemText.h"
#include "TunnelGateway.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {
// Prints the message to stderr and returns exit code 2, so that main can report and leave in one
// statement, as return Fail(...). Code 2 keeps these errors apart from the exit code 1 that
// QCommandLineParser uses for an unknown option.
int Fail(const QString& message)
{
    // The message is passed as an argument and not as the format, so a percent sign in a value the
    // user typed is printed as it stands. The converted text lives until the end of the statement,
    // which keeps c_str() valid for the call.
    std::fprintf(stderr, "ravelle-sim: %s\n", ToSystemText(message).c_str());
    return 2;
}

// Lets at most one of the two load modes fill the options. Returns false when both are given or
// when the chosen value does not parse; with neither given it returns true and leaves the options
// untouched.
bool ParseLoadOptions(const QCommandLineParser& parser, const QCommandLineOption& flood,
    const QCommandLineOption& paced, TSimulatorOptions& options)
{
    if (parser.isSet(flood) && parser.isSet(paced))
        return false;
    if (parser.isSet(flood))
        return ParseFlood(parser.value(flood), options);
    if (parser.isSet(paced))
        return ParsePaced(parser.value(paced), options);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // Declared first so that it outlives the simulator and the tunnel, which are destroyed before
    // it on each return from main.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ravelle-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Alert-server simulator for Ravelle Alerts."));
    parser.addHelpOption();
    const QCommandLineOption listenOption(QStringLiteral("listen-address"),
        QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("address"),
        QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Port to listen on; 0 picks a free one (default 9339)."), QStringLiteral("port"),
        QStringLiteral("9339"));
    const QCommandLineOption userOption(QStringLiteral("user"),
        QStringLiteral("The only user name accepted (default: any non-empty)."), QStringLiteral("name"));
    const QCommandLineOption passwordOption(QStringLiteral("password"),
        QStringLiteral("The only password accepted (default: any non-empty)."), QStringLiteral("password"));
    const QCommandLineOption rateOption(QStringLiteral("rate"),
        QStringLiteral("Alerts per second for each category (default 1)."), QStringLiteral("rate"),
        QStringLiteral("1"));
    // One arg() call fills both %1 markers, since it replaces every occurrence of the
    // lowest-numbered one.
    const QCommandLineOption configOption(QStringLiteral("config"),
        QStringLiteral("The client's %1 (default ./%1).").arg(QString::fromLatin1(ConfigFileName)),
        QStringLiteral("file"), QString::fromLatin1(ConfigFileName));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
        QStringLiteral("Seed of the alert values (default 1)."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
        QStringLiteral(
            "Misbehave on every connection: drop-after:N, no-ping, corrupt, oversized, negative, stop, "
            "claim:N, bomb, bitflip[:K], truncate, end-stream, trickle, half-open, mute, answer-flood, "
            "stop-flood, hostile-alert:long-symbol|many-pairs|bad-escapes|odd-numbers|long-list|"
            "symbol-churn[:N]."),
        QStringLiteral("mode"), QStringLiteral("none"));
    const QCommandLineOption tunnelPortOption(QStringLiteral("tunnel-port"),
        QStringLiteral("Also serve the HTTP tunnel on this port; 0 picks a free one (default: no tunnel)."),
        QStringLiteral("port"));
    const QCommandLineOption tunnelFaultOption(QStringLiteral("tunnel-fault"),
        QStringLiteral("Misbehave on every tunnel: fail-upload:N, stall-upload:N, end-download-after:MS."),
        QStringLiteral("mode"), QStringLiteral("none"));
    const QCommandLineOption floodOption(QStringLiteral("flood"),
        QStringLiteral("After login, send N alerts as fast as the socket takes them, over the "
                       "quick-strike, symbol, points and simple-list categories subscribed."),
        QStringLiteral("N"));
    const QCommandLineOption pacedOption(QStringLiteral("paced"),
        QStringLiteral("After login, send RATE alerts per second, evenly spaced, for SECONDS into "
                       "CATEGORY (default: the first subscribed)."),
        QStringLiteral("RATE:SECONDS[:CATEGORY]"));
    const QCommandLineOption recordOption(QStringLiteral("record"),
        QStringLiteral("Write the exact bytes sent on the first connection to this file."), QStringLiteral("file"));
    const QCommandLineOption outageOption(QStringLiteral("outage"),
        QStringLiteral("Every EVERY seconds, drop every connection and turn new ones away for DOWN seconds."),
        QStringLiteral("EVERY:DOWN"));
    // A new option has to be added to this list as well: process() rejects an option it was not
    // told about and ends the program.
    parser.addOptions({ listenOption, portOption, userOption, passwordOption, rateOption, configOption,
        seedOption, faultOption, tunnelPortOption, tunnelFaultOption, floodOption, pacedOption, recordOption,
        outageOption });
    // Does not return for --help, an unknown option or a missing value: it prints its text and
    // exits the process itself.
    parser.process(app);

    TSimulatorOptions options;
    options.ListenAddress = parser.value(listenOption);
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // A failed toUInt gives 0, which would pass for a request for a free port, so ok has to be
    // tested too. The range test comes before the cast to 16 bits, which would turn 70000 into
    // 4464.
    if (!ok || port > 65535)
        return Fail(QStringLiteral("bad --port ") + parser.value(portOption));
    options.Port = static_cast<quint16>(port);
    // Set only when given, because the unset state is what stands for any non-empty name; the same
    // goes for the password.
    if (parser.isSet(userOption))
        options.User = parser.value(userOption).toStdString();
    if (parser.isSet(passwordOption))
        options.Password = parser.value(passwordOption).toStdString();
    options.Rate = parser.value(rateOption).toDouble(&ok);
    // Zero is let through; only negative or unreadable rates are refused.
    if (!ok || options.Rate < 0)
        return Fail(QStringLiteral("bad --rate ") + parser.value(rateOption));
    options.ConfigPath = parser.value(configOption);
    options.Seed = parser.value(seedOption).toUInt(&ok);
    if (!ok)
        return Fail(QStringLiteral("bad --seed ") + parser.value(seedOption));
    // The default "none" takes this path too, so ParseSimulatorFault must go on accepting it or a
    // start without --fault would fail.
    if (!ParseSimulatorFault(parser.value(faultOption), options))
        return Fail(QStringLiteral("bad --fault ") + parser.value(faultOption));
    if (parser.isSet(tunnelPortOption)) {
        const uint tunnelPort = parser.value(tunnelPortOption).toUInt(&ok);
        if (!ok || tunnelPort > 65535)
            return Fail(QStringLiteral("bad --tunnel-port ") + parser.value(tunnelPortOption));
        options.TunnelPort = static_cast<quint16>(tunnelPort);
    }
    // Parsed even when no tunnel port is given, so a bad mode ends start-up either way.
    if (!ParseTunnelFault(parser.value(tunnelFaultOption), options))
        return Fail(QStringLiteral("bad --tunnel-fault ") + parser.value(tunnelFaultOption));

    // The message joins both values; an option that was not given adds nothing to it.
    if (!ParseLoadOptions(parser, floodOption, pacedOption, options))
        return Fail(QStringLiteral("bad --flood or --paced (give at most one): ") + parser.value(floodOption)
            + parser.value(pacedOption));
    options.RecordPath = parser.value(recordOption);
    // This option has no default value, so its parser runs only when it was given.
    if (parser.isSet(outageOption) && !ParseOutage(parser.value(outageOption), options))
        return Fail(QStringLiteral("bad --outage ") + parser.value(outageOption));

    TAlertServerSimulator simulator(options);
    QString error;
    if (!simulator.Start(error))
        return Fail(QStringLiteral("cannot listen: ") + error);

    // The password itself is never printed, not even the accepted one.
    simulator.Log(options.User ? "accepting user " + *options.User : "accepting any non-empty user name");
    simulator.Log(options.Password ? "accepting only the password given with --password"
                                   : "accepting any non-empty password");
    simulator.Log("categories configured: " + std::to_string(simulator.Generator().ConfiguredCategories())
        + " from " + options.ConfigPath.toStdString());
    // Declared after the simulator, to which the gateway keeps a reference, so it is destroyed
    // first. It stands outside the if so that it lives as long as the event loop runs.
    std::unique_ptr<TTunnelGateway> tunnel;
    if (options.TunnelPort) {
        // Has to follow simulator.Start: with --port 0 the real port is known only once the
        // simulator listens, and the gateway is given that port to bridge to.
        tunnel = std::make_unique<TTunnelGateway>(simulator, simulator.BridgeAddress(), simulator.ListenPort());
        if (!tunnel->Start(error))
            return Fail(QStringLiteral("cannot serve the tunnel: ") + error);
        // Before the "listening on" line, which tells a waiting reader that start-up is over.
        simulator.Log("tunnel on " + tunnel->ListenDescription().toStdString() + ", GET /tunnel");
    }
    simulator.Log("listening on " + simulator.ListenDescription().toStdString());
    // Runs the event loop, and its result becomes the exit code of the program.
    return app.exec();
}
