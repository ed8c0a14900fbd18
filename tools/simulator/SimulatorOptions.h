#pragma once

#include "ProductIdentity.h"

#include <QString>

#include <optional>
#include <string>

// A misbehaviour the simulator shows on every connection, for testing the
// client's recovery.
enum class TSimulatorFault {
    None,
    DropAfter, // close the connection after FaultCount alerts
    NoPing, // never answer a ping
    Corrupt, // bytes that are no zlib data, right after the login answer
    Oversized, // a frame header announcing a 64 MiB body that never comes
    Negative, // a frame header with body length -1
    Stop, // answer every login with STOP and a reason
    // Hostile streams (HostileStreams.cpp), for checking that the client's memory
    // and recovery hold against a server that means harm.
    Claim, // a frame header announcing FaultCount body bytes (any 32-bit value) that never come
    Bomb, // 1 GiB of decoded frames from about 1 MiB of compressed bytes, then normal service
    BitFlip, // a small frame with bit FaultCount flipped (-1: connection number - 1), then close
    Truncate, // three whole frames, then one cut off in the middle, then close
    EndStream, // the compressed stream ended, then more bytes behind it
    Trickle, // every byte of the session written and flushed on its own
    HalfOpen, // answer the login, then nothing at all: no data and no close
    Mute, // accept the connection and never answer anything
    HostileAlert, // the alert bodies named by HostileAlert, then normal service
    AnswerFlood, // SESSION ID answers and frames for unknown message ids in bulk, then normal service
    StopFlood, // STOP answers in bulk, then close
};

// The alert bodies of the hostile-alert fault.
enum class THostileAlert {
    LongSymbol, // a 1 MiB symbol
    ManyPairs, // 100,000 key/value pairs in one alert
    BadEscapes, // %G1, %00 and a trailing %
    OddNumbers, // inf, nan and 1e999 where numbers go
    LongList, // a numbered list of 100,000 entries
    SymbolChurn, // FaultCount distinct symbols added to a Bollinger set, then deleted again
};

// A misbehaviour of the HTTP tunnel endpoint, shown on every tunnel.
enum class TTunnelFault {
    None,
    FailUpload, // answer 500 to the first arrival of upload number FaultValue, without applying it
    StallUpload, // apply the first arrival of upload number FaultValue but never answer it
    EndDownloadAfter, // end the download FaultValue milliseconds after it started
};

struct TSimulatorOptions {
    QString ListenAddress = QStringLiteral("127.0.0.1");
    quint16 Port = 9339;
    // Accepted credentials; unset accepts any non-empty value.
    std::optional<std::string> User;
    std::optional<std::string> Password;
    double Rate = 1.0; // alerts per second for each subscribed category
    QString ConfigPath = QString::fromLatin1(ConfigFileName);
    unsigned Seed = 1;
    TSimulatorFault Fault = TSimulatorFault::None;
    int FaultCount = 0;
    THostileAlert HostileAlert = THostileAlert::LongSymbol;
    // The loopback port of the HTTP tunnel endpoint; unset serves no tunnel.
    std::optional<quint16> TunnelPort;
    TTunnelFault TunnelFault = TTunnelFault::None;
    int TunnelFaultValue = 0;
    // Load modes for measuring the client; while one is set, --rate sends nothing.
    qint64 FloodCount = 0; // after login, this many alerts as fast as the socket takes them
    double PacedRate = 0; // alerts per second, evenly spaced, into one category
    double PacedSeconds = 0;
    std::string PacedCategory; // empty: the first category the client subscribes
    // Where every byte sent on the first connection after the negotiation is copied; empty: nowhere.
    QString RecordPath;
    // Outages for showing the client's recovery: every OutageEverySeconds the
    // simulator drops every connection and turns new ones away for
    // OutageSeconds. 0: never.
    int OutageEverySeconds = 0;
    int OutageSeconds = 0;
};

// Reads a --fault value ("drop-after:N", "no-ping", "corrupt", "oversized",
// "negative", "stop", or one of ParseHostileFault's); false for anything else.
bool ParseSimulatorFault(const QString& text, TSimulatorOptions& options);

// The hostile streams: "claim:N", "bomb", "bitflip", "bitflip:K", "truncate",
// "end-stream", "trickle", "half-open", "mute", "answer-flood", "stop-flood" and
// "hostile-alert:long-symbol|many-pairs|bad-escapes|odd-numbers|long-list|symbol-churn[:N]".
bool ParseHostileFault(const QString& text, TSimulatorOptions& options);

// Reads a --tunnel-fault value ("fail-upload:N", "stall-upload:N",
// "end-download-after:MS", "none"); false for anything else.
bool ParseTunnelFault(const QString& text, TSimulatorOptions& options);

// Reads a --flood value: a positive number of alerts.
bool ParseFlood(const QString& text, TSimulatorOptions& options);

// Reads an --outage value "EVERY:DOWN", whole seconds with DOWN shorter than
// EVERY; false for anything else.
bool ParseOutage(const QString& text, TSimulatorOptions& options);

// Reads a --paced value "RATE:SECONDS" or "RATE:SECONDS:CATEGORY", a positive
// rate in alerts per second and a positive duration; false for anything else.
bool ParsePaced(const QString& text, TSimulatorOptions& options);
