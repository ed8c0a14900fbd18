#include "AlertLoad.h"

#include "AlertGenerator.h"

#include <QTcpSocket>

#include <algorithm>
#include <cmath>

namespace {
// Alerts deflated between two sync flushes of a flood, as a busy server batches them.
constexpr int FloodBurst = 50;
// Distinct alerts made per flooded category; the flood cycles through them, so
// that making them does not hold up a large flood.
constexpr std::size_t FloodPoolSize = 4096;
// How often the paced stream looks at the clock: every millisecond gets its share.
constexpr int PacedTickMs = 1;

bool FloodLayout(TAlertGenerator::TLayout layout)
{
    using L = TAlertGenerator::TLayout;
    return layout == L::QuickStrike || layout == L::SymbolOnly || layout == L::PointsList
        || layout == L::SimpleList;
}
} // namespace

bool TAlertLoad::Wanted(const TSimulatorOptions& options)
{
    return options.FloodCount > 0 || options.PacedRate > 0;
}

TAlertLoad::TAlertLoad(
    const TSimulatorOptions& options, TAlertGenerator& generator, QTcpSocket& socket, TSink sink)
    : m_options(options)
    , m_generator(generator)
    , m_socket(socket)
    , m_sink(std::move(sink))
{
    m_pacer.setTimerType(Qt::PreciseTimer);
    m_pacer.setInterval(PacedTickMs);
    connect(&m_pacer, &QTimer::timeout, this, [this] { PacedTick(); });
}

void TAlertLoad::Start(const std::vector<std::string>& subscribed)
{
    if (m_started || subscribed.empty())
        return;
    m_started = true;
    m_clock.start();
    if (m_options.FloodCount > 0) {
        for (const std::string& category : subscribed) {
            if (FloodLayout(m_generator.LayoutOf(category)))
                m_categories.push_back(category);
        }
        if (m_categories.empty())
            m_categories = subscribed;
        m_total = m_options.FloodCount;
        std::string names;
        for (const std::string& category : m_categories)
            names += (names.empty() ? "" : ", ") + category;
        m_sink.Log("flood: " + std::to_string(m_total) + " alerts into " + names);
        PumpFlood();
    } else {
        m_categories
            = { m_options.PacedCategory.empty() ? subscribed.front() : m_options.PacedCategory };
        m_total = std::max<qint64>(1, std::llround(m_options.PacedRate * m_options.PacedSeconds));
        m_sink.Log("paced: " + std::to_string(m_total) + " alerts at " + std::to_string(m_options.PacedRate)
            + " per second into " + m_categories.front());
        m_pacer.start();
        PacedTick();
    }
}

void TAlertLoad::PumpFlood()
{
    // Everything is made and deflated before the first byte leaves: the socket
    // sends from its buffer when the loop runs again, so the client receives
    // at the speed of the connection, not of this generator.
    const std::size_t categories = m_categories.size();
    const std::size_t poolSize
        = std::min<std::size_t>(FloodPoolSize * categories, static_cast<std::size_t>(m_total));
    std::vector<std::string> pool;
    pool.reserve(poolSize);
    for (std::size_t i = 0; i < poolSize; ++i)
        pool.push_back(m_generator.NextAlert(m_categories[i % categories]));
    while (m_sent < m_total) {
        const qint64 end = std::min(m_total, m_sent + FloodBurst);
        for (; m_sent < end; ++m_sent)
            m_sink.Queue(pool[static_cast<std::size_t>(m_sent) % poolSize]);
        m_sink.Flush();
    }
    m_sink.Log("flood queued: " + std::to_string(m_socket.bytesToWrite()) + " bytes");
    Finish();
}

void TAlertLoad::PacedTick()
{
    // The first alert goes out at once, then one every 1/rate seconds.
    const double elapsedSeconds = static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
    const qint64 due = std::min(m_total, static_cast<qint64>(std::floor(elapsedSeconds * m_options.PacedRate)) + 1);
    if (m_sent >= due)
        return;
    for (; m_sent < due; ++m_sent)
        m_sink.Queue(m_generator.NextAlert(m_categories.front()));
    m_sink.Flush();
    if (m_sent == m_total)
        Finish();
}

void TAlertLoad::Finish()
{
    m_finished = true;
    m_pacer.stop();
    m_sink.Log("load sent: " + std::to_string(m_sent) + " alerts in " + std::to_string(m_clock.elapsed()) + " ms");
}
