#pragma once

#include "SimulatorOptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class QTcpSocket;
class TAlertGenerator;

// A measured load of alerts on one connection, in place of the steady stream
// of every category: a flood (a fixed number of alerts, all made and queued
// at once and then written as fast as the socket takes them, spread over the
// list-like categories the client subscribed) or a paced stream (a steady rate into one category, evenly
// spaced, for a fixed time). Afterwards the connection stays open and pings
// are still answered.
class TAlertLoad : public QObject {
public:
    struct TSink {
        std::function<void(const std::string& block)> Queue; // one alert frame into the current burst
        std::function<void()> Flush; // ends the burst and writes it
        std::function<void(const std::string& line)> Log;
    };

    // Whether the options ask for a load at all.
    static bool Wanted(const TSimulatorOptions& options);

    TAlertLoad(const TSimulatorOptions& options, TAlertGenerator& generator, QTcpSocket& socket, TSink sink);
    // Starts the load once the client listens and has subscribed at least one
    // category; later calls change nothing.
    void Start(const std::vector<std::string>& subscribed);
    qint64 Sent() const { return m_sent; }

private:
    void PumpFlood();
    void PacedTick();
    void Finish();

    const TSimulatorOptions& m_options;
    TAlertGenerator& m_generator;
    QTcpSocket& m_socket;
    TSink m_sink;
    std::vector<std::string> m_categories;
    qint64 m_total = 0;
    qint64 m_sent = 0;
    bool m_started = false;
    bool m_finished = false;
    QElapsedTimer m_clock;
    QTimer m_pacer;
};
