// ravelle_display_bench: what a streaming window costs while it is on screen.
// The simulator runs as a child process and sends alerts evenly into one
// window of a chosen kind (its paced mode), or into one window of every kind
// at once (its steady stream, --rate per category); this process runs the real
// session manager and the shown windows on whatever platform Qt was given
// (scripts/bench-display.sh runs it on an Xvfb display, with accessibility off
// and on, and offscreen). After a warm-up from the first alert, the client's
// processor time (every thread of this process) is measured over a fixed wall
// time, and one JSON line reports the alerts handled in it, the CPU per alert,
// the share of one core, and the paints of grids and scroll bars.
//
//   ravelle_display_bench --kind grolla --rate 1000
//   ravelle_display_bench --kind all --rate 100 --seconds 3
#include "AlertWindowUnit.h"
#include "ClientBenchSupport.h"
#include "IniFile.h"
#include "MainConnectionUnit.h"
#include "SimulatorProcess.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {
// The windows are shown and painted once, fonts loaded, before login.
constexpr int SettleMs = 500;
// How long every run may take beyond its warm-up and measured time.
constexpr int SpareMs = 30000;
constexpr int WindowWidth = 420;
constexpr int WindowHeight = 720;
constexpr int WindowGap = 10;

// A window of one kind of the table of kinds, on a category of its own.
struct TKind {
    std::string Name; // as given on the command line
    std::string Category;
    const char* Display; // empty: quick-strike
};

// Paint events of the grids' viewports and of their scroll bars, counted while
// measuring: how many frames the windows drew, and how many of those the
// scroll bars took part in.
class TPaintCounter : public QObject {
public:
    bool Counting = false;
    long GridPaints = 0;
    long ScrollBarPaints = 0;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (Counting && event->type() == QEvent::Paint) {
            if (qobject_cast<QScrollBar*>(receiver))
                ++ScrollBarPaints;
            else if (const auto* area = qobject_cast<QAbstractScrollArea*>(receiver->parent());
                     area && area->viewport() == receiver)
                ++GridPaints;
        }
        return false;
    }
};

int Fail(const std::string& message)
{
    std::fprintf(stderr, "ravelle_display_bench: %s\n", message.c_str());
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Client CPU per alert of streaming windows on the display."));
    parser.addHelpOption();
    QStringList kindNames;
    for (const TAlertWindowKindRow& kind : AlertWindowKinds())
        kindNames << QString::fromLatin1(kind.Name);
    const QCommandLineOption kindOption(QStringLiteral("kind"),
        QStringLiteral("Window kind: %1, or all (one of each, RATE into each).")
            .arg(kindNames.join(QStringLiteral(", "))),
        QStringLiteral("KIND"));
    const QCommandLineOption rateOption(
        QStringLiteral("rate"), QStringLiteral("Alerts per second into each window."), QStringLiteral("RATE"));
    const QCommandLineOption warmupOption(QStringLiteral("warmup"),
        QStringLiteral("Seconds from the first alert before measuring (default 0.5)."), QStringLiteral("SECONDS"),
        QStringLiteral("0.5"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
        QStringLiteral("Seconds measured (default 2)."), QStringLiteral("SECONDS"), QStringLiteral("2"));
    parser.addOptions({ kindOption, rateOption, warmupOption, secondsOption });
    parser.process(app);

    bool rateOk = false;
    bool warmupOk = false;
    bool secondsOk = false;
    const double rate = parser.value(rateOption).toDouble(&rateOk);
    const double warmup = parser.value(warmupOption).toDouble(&warmupOk);
    const double seconds = parser.value(secondsOption).toDouble(&secondsOk);
    if (!rateOk || !(rate > 0) || !warmupOk || !(warmup >= 0) || !secondsOk || !(seconds > 0))
        return Fail("give --rate RATE > 0, and --warmup and --seconds as positive numbers");
    const std::string kindName = parser.value(kindOption).toStdString();
    std::vector<TKind> windows;
    for (const TAlertWindowKindRow& kind : AlertWindowKinds()) {
        if (kindName == "all" || kindName == kind.Name)
            windows.push_back(TKind { kind.Name, std::string("D_") + kind.Name, kind.Display });
    }
    if (windows.empty())
        return Fail("unknown --kind '" + kindName + "'");

    // One window: the paced load, which outlasts the measurement. Every kind:
    // the simulator's steady stream, the same rate into each subscribed category.
    const double sendSeconds = warmup + seconds + 1.0;
    QStringList simulatorArguments;
    if (windows.size() == 1) {
        simulatorArguments << QStringLiteral("--paced")
                           << QStringLiteral("%1:%2:%3")
                                  .arg(rate)
                                  .arg(sendSeconds)
                                  .arg(QString::fromStdString(windows.front().Category));
    } else {
        simulatorArguments << QStringLiteral("--rate") << QString::number(rate);
    }
    SimulatorProcess simulator(IniText(windows));
    if (!simulator.Start(simulatorArguments))
        return Fail("the simulator did not start: " + simulator.AllOutput());

    TMainConnectionEnvironment environment = TMainConnectionEnvironment::Default();
    environment.ConfigFile = simulator.IniPath();
    TMainConnection connection(std::move(environment));

    TPaintCounter paints;
    app.installEventFilter(&paints);
    QEventLoop loop;
    bool measuring = false;
    bool warming = false;
    long delivered = 0;
    long deliveredAtStart = 0;
    long deliveredAtEnd = 0;
    double cpuAtStart = 0;
    double cpuAtEnd = 0;
    QElapsedTimer window;
    double wallSeconds = 0;
    QTimer startTimer;
    QTimer endTimer;
    startTimer.setSingleShot(true);
    endTimer.setSingleShot(true);
    startTimer.setTimerType(Qt::PreciseTimer);
    endTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&startTimer, &QTimer::timeout, [&] {
        measuring = true;
        paints.Counting = true;
        deliveredAtStart = delivered;
        window.start();
        cpuAtStart = ProcessCpuSeconds();
        endTimer.start(static_cast<int>(std::lround(seconds * 1000)));
    });
    QObject::connect(&endTimer, &QTimer::timeout, [&] {
        cpuAtEnd = ProcessCpuSeconds();
        wallSeconds = static_cast<double>(window.nsecsElapsed()) / 1e9;
        deliveredAtEnd = delivered;
        paints.Counting = false;
        loop.quit();
    });
    // Registered before the windows: the first alert starts the warm-up before
    // any window has handled it.
    connection.AddAlertListener([&](const std::string&) {
        ++delivered;
        if (!warming) {
            warming = true;
            startTimer.start(static_cast<int>(std::lround(warmup * 1000)));
        }
    });

    std::vector<std::unique_ptr<TAlertForm>> forms;
    const TIniFile ini(simulator.IniPath());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        forms.push_back(std::make_unique<TAlertForm>(connection));
        ConfigureAlertWindow(*forms.back(), ini, "Alert Window " + std::to_string(i));
        connection.AddCategory(forms.back()->subscription);
        forms.back()->resize(WindowWidth, WindowHeight);
        forms.back()->move(static_cast<int>(i) * (WindowWidth + WindowGap), 0);
        forms.back()->show();
    }
    {
        QEventLoop settle;
        QTimer::singleShot(SettleMs, &settle, &QEventLoop::quit);
        settle.exec();
    }

    connection.SetUsername("bench");
    connection.SetPassword("bench");
    QTimer::singleShot(static_cast<int>(std::lround((warmup + seconds) * 1000)) + SpareMs, &loop, [&] {
        loop.quit();
    });
    loop.exec();
    if (!measuring || deliveredAtEnd == deliveredAtStart)
        return Fail("no alert arrived while measuring (" + std::to_string(delivered) + " in all)");
    if (simulator.CountLinesContaining("[client 2]") > 0)
        return Fail("the session restarted during the load: " + simulator.AllOutput());

    const auto alerts = static_cast<double>(deliveredAtEnd - deliveredAtStart);
    const double cpuSeconds = cpuAtEnd - cpuAtStart;
    std::string json = "{\"kind\":\"" + kindName + "\",\"platform\":\""
        + QGuiApplication::platformName().toStdString() + "\",\"accessibility\":"
        + (QAccessible::isActive() ? "true" : "false");
    const auto add = [&json](const char* key, double value) {
        char text[64];
        std::snprintf(text, sizeof text, ",\"%s\":%.6g", key, value);
        json += text;
    };
    add("windows", static_cast<double>(windows.size()));
    add("rate_per_window", rate);
    add("alerts", alerts);
    add("wall_s", wallSeconds);
    add("received_per_s", alerts / wallSeconds);
    add("cpu_s", cpuSeconds);
    add("cpu_us_per_alert", cpuSeconds * 1e6 / alerts);
    add("core_share", cpuSeconds / wallSeconds);
    add("grid_paints", static_cast<double>(paints.GridPaints));
    add("scrollbar_paints", static_cast<double>(paints.ScrollBarPaints));
    json += "}";
    std::printf("%s\n", json.c_str());
    return 0;
}
