// ravelle-fuzz-seeds DEMO_INI OUTDIR: writes the seed corpora of the fuzz
// targets into OUTDIR/<target>/, all made by the project's own code: alert
// blocks from the simulator's generator for the demo's windows, the demo's
// Mevra.ini, streams the simulator records while the session manager is logged
// in to it (one per misbehaviour), and the tunnel gateway's download header.
#include "AlertGenerator.h"
#include "MainConnectionUnit.h"
#include "P64.h"
#include "SimulatorProcess.h"
#include "WireCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {
// Set by main before the first Write; each seed's path is built from it.
QString g_outDir;

// Makes the target's folder when needed and replaces a seed of the same name, so a second run into
// the same folder overwrites. A short write throws as a failed open does, which ends the whole
// run.
void Write(const char* target, const std::string& name, const std::string& bytes)
{
    const QString dir = g_outDir + QLatin1Char('/') + QString::fromLatin1(target);
    QDir().mkpath(dir);
    QFile file(dir + QLatin1Char('/') + QString::fromStdString(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
}

std::string ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll().toStdString();
}

// Keeps the event loop turning instead of sleeping: the session manager lives in this thread, and
// its socket and timer work would stand still in a plain sleep.
void RunFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The same eight names are the subscriptions of the windows in FuzzSupport.cpp. A name changed in
// one place only would give alert_block seeds that match no window.
const char* const Categories[] = { "QS_NEW_HIGH", "SO_NEW_LOW", "PL_TOP_GAINERS", "SL_VOLUME_SPIKE",
    "BB_OUTSIDE_BANDS", "GR_UNUSUAL_VOLUME", "ZA_RELATIVE_VOLUME", "HV_TOP_MOVERS" };

// Gives 8 x 3 = 24 alert_block seeds, and one key_values seed per category: the first block
// without its first line, the + 2 stepping over the CR LF.
void AlertBlocks(const QString& demoIni)
{
    TAlertGenerator generator(demoIni, 7);
    for (const char* category : Categories) {
        for (int n = 0; n < 3; ++n) {
            const std::string block = generator.NextAlert(category);
            Write("alert_block", std::string(category) + "-" + std::to_string(n), block);
            if (n == 0)
                Write("key_values", std::string(category), block.substr(block.find("\r\n") + 2));
        }
    }
}

void IniFiles(const QString& demoIni)
{
    const std::string demo = ReadFile(demoIni);
    Write("mevra_ini", "demo", demo);
    Write("mevra_ini", "demo-tunnel",
        demo + "\r\n[Connection]\r\nhttp tunnel url=http://127.0.0.1:9340/tunnel\r\nhttp proxy=proxy.example:3128\r\n");
}

// The bytes the simulator sends on one connection while the session manager is
// logged in to it for a while; fault is one of its --fault values.
std::string Record(const std::string& iniText, const QString& fault)
{
    // Declared before the simulator, so the folder is removed only after the simulator that
    // records into it is gone.
    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("stream"));
    SimulatorProcess simulator(iniText);
    if (!simulator.Start({ QStringLiteral("--rate"), QStringLiteral("4"), QStringLiteral("--fault"), fault,
            QStringLiteral("--record"), recording }))
        throw std::runtime_error("the simulator did not start: " + simulator.AllOutput());
    TMainConnectionEnvironment environment = TMainConnectionEnvironment::Default();
    // The session manager finds the simulator through this file, which is why the callers strip
    // the demo's own [Connection] section.
    environment.ConfigFile = simulator.IniPath();
    TMainConnection connection(std::move(environment));
    for (const char* category : Categories)
        connection.AddCategory(category);
    connection.SetUsername("demo");
    connection.SetPassword("demo");
    // The length of the recording depends on this wait, not on a byte count; Streams cuts it to
    // size.
    RunFor(1200);
    return ReadFile(recording);
}

// What the recording decodes to, as far as it is zlib data.
std::string Inflated(const std::string& compressed)
{
    TWireInflater inflater;
    std::string plain;
    // One byte per call keeps everything decoded before a damaged spot. Given the whole recording
    // at once, an exception would lose all of the output.
    for (std::size_t at = 0; at < compressed.size(); ++at) {
        try {
            plain += inflater.Inflate(compressed.substr(at, 1));
        } catch (const std::exception&) {
            break;
        }
    }
    return plain;
}

// The demo's windows without its [Connection] section: the simulator's own
// address takes its place.
std::string WindowsOnly(const QString& demoIni)
{
    std::string text = ReadFile(demoIni);
    const std::size_t start = text.find("[Connection]");
    // Removes up to and including the newline before the next section, or to the end when none
    // follows. In "[Connection]\na=1\n[symbol]" the start is 0 and the "\n[" is at 16, so 17
    // characters go and "[symbol]" is left.
    if (start != std::string::npos)
        text.erase(start, text.find("\n[", start) == std::string::npos ? std::string::npos
                                                                       : text.find("\n[", start) + 1 - start);
    return text;
}

void Streams(const QString& demoIni)
{
    const std::string iniText = WindowsOnly(demoIni);
    const char* const faults[] = { "none", "corrupt", "negative", "oversized", "stop", "drop-after:3" };
    // Goes into the second byte of each seed, which PlayServerStream reads as slice size and tick
    // rate. Six faults use 0 to 11, raw even and plain odd: "stop" gets 8 and 9, which mean slices
    // of at most 1 and 3 bytes with a tick every 8 slices.
    int slicing = 0;
    for (const char* fault : faults) {
        std::string stream = Record(iniText, QString::fromLatin1(fault));
        const std::size_t limit = 12 * 1024;
        std::string name(fault);
        // The name becomes a file name, and Windows allows no colon there: "drop-after:3" turns
        // into "drop-after-3".
        for (char& c : name)
            if (c == ':')
                c = '-';
        // A raw and a decoded seed each, with different slicings, for both stream targets.
        const std::string raw = std::string { '\0', static_cast<char>(slicing++) } + stream.substr(0, limit);
        // The high bit of the first byte tells PlayServerStream to compress the rest itself. The
        // limit cuts the decoded text, not the recording, so a plain seed can cover more of the
        // session than the raw one.
        const std::string plain
            = std::string { '\x80', static_cast<char>(slicing++) } + Inflated(stream).substr(0, limit);
        for (const char* target : { "server_stream", "protocol_stream" }) {
            Write(target, name + "-raw", raw);
            Write(target, name + "-plain", plain);
        }
        std::printf("recorded %zu bytes with --fault %s\n", stream.size(), fault);
    }
}

void TunnelHeader(const QString& demoIni)
{
    SimulatorProcess simulator(WindowsOnly(demoIni));
    // Port 0 names no fixed port, so the one to connect to is read back from TunnelPort().
    if (!simulator.Start({ QStringLiteral("--tunnel-port"), QStringLiteral("0") }))
        throw std::runtime_error("the simulator did not start: " + simulator.AllOutput());
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(simulator.TunnelPort()));
    if (!socket.waitForConnected(5000))
        throw std::runtime_error("no tunnel connection");
    socket.write("GET /tunnel HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray response;
    QElapsedTimer timer;
    timer.start();
    qsizetype bodyStart = -1;
    QByteArray body;
    // Headers, size line and chunk may arrive in pieces, so the response is gathered and parsed
    // again from its start each turn, for up to five seconds.
    while (timer.elapsed() < 5000) {
        socket.waitForReadyRead(100);
        response += socket.readAll();
        bodyStart = response.indexOf("\r\n\r\n");
        if (bodyStart < 0)
            continue;
        // The first chunk holds the two header lines.
        const QByteArray chunked = response.mid(bodyStart + 4);
        const qsizetype sizeEnd = chunked.indexOf("\r\n");
        bool ok = false;
        // Chunk sizes are hexadecimal: "1a" is 26, so with sizeEnd 2 the chunk is complete once 2
        // + 2 + 26 = 30 bytes are there. Until then ok or the length test fails and the loop reads
        // on.
        const qsizetype size = sizeEnd < 0 ? -1 : chunked.left(sizeEnd).toLongLong(&ok, 16);
        if (ok && chunked.size() >= sizeEnd + 2 + size) {
            body = chunked.mid(sizeEnd + 2, size);
            break;
        }
    }
    // Covers both a timeout and an empty first chunk, since body stays empty in either case.
    if (body.isEmpty())
        throw std::runtime_error("no tunnel header arrived");
    const std::string header = body.toStdString();
    // Built from a list of characters, the two-byte prefix keeps its leading NUL.
    Write("tunnel_download", "gateway-header", std::string { '\0', '\x07' } + header);
    Write("tunnel_download", "gateway-header-in-bytes", std::string { '\x01', '\0' } + header + "\x78\x9c\x00\x00\xff\xff");
    Write("tunnel_download", "gateway-header-relative", std::string { '\x03', '\x02' } + header);
    Write("tunnel_download", "p64-of-header", std::string { '\x02', '\x05' } + P64Encode(body).toStdString());
}
} // namespace

int main(int argc, char** argv)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCoreApplication app(argc, argv);
    // Counted after QCoreApplication has taken out the options it knows itself.
    if (argc != 3) {
        std::fprintf(stderr, "usage: ravelle-fuzz-seeds DEMO_INI OUTDIR\n");
        return 2;
    }
    const QString demoIni = QString::fromLocal8Bit(argv[1]);
    g_outDir = QString::fromLocal8Bit(argv[2]);
    // The first failure skips the remaining steps and returns 1, while the seeds already written
    // stay in OUTDIR.
    try {
        AlertBlocks(demoIni);
        IniFiles(demoIni);
        TunnelHeader(demoIni);
        Streams(demoIni);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ravelle-fuzz-seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
