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
    // The loopback port of the HTTP tunnel endpoint; unset serves no tunnel.
    std::optional<quint16> TunnelPort;
    TTunnelFault TunnelFault = TTunnelFault::None;
    int TunnelFaultValue = 0;
    // When set, the exact bytes sent on the first connection are also written to this file.
    QString RecordPath;
};

// Reads a --fault value ("drop-after:N", "no-ping", "corrupt", "oversized",
// "negative", "stop"); false for anything else.
bool ParseSimulatorFault(const QString& text, TSimulatorOptions& options);

// Reads a --tunnel-fault value ("fail-upload:N", "stall-upload:N",
// "end-download-after:MS", "none"); false for anything else.
bool ParseTunnelFault(const QString& text, TSimulatorOptions& options);
