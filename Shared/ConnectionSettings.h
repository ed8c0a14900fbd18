#pragma once

#include <string>

// How to reach the server: the one set of settings that the session manager
// fills, the protocol layer passes on and the transport reads.
struct TConnectionSettings {
    // What RequestTimeout stands for when it is 0 or less and no time limit at all would be wrong.
    static constexpr int DefaultRequestTimeoutMs = 30000;

    std::string SocksUsercode;
    std::string SocksPassword;
    std::string SocksServer;
    int SocksLevel = 0; // the protocol layer passes on only 4 and 5; the TCP transport speaks 5
    int SocksPort = 0;
    // HTTP proxy settings, used only by the HTTP tunnel.
    std::string ProxyUsername;
    std::string ProxyPassword;
    std::string Proxy;
    int ProxyPort = 0;
    int RequestTimeout = 0; // milliseconds, HTTP tunnel only
    bool UseHttpTunnel = false;
    std::string HttpTunnelUrl;
    std::string ServerAddress; // host, optionally ":" and port; the port defaults to "8888"

    // A SOCKS proxy is asked for: a server and a level. A transport that cannot
    // go through it must refuse rather than go direct.
    bool SocksRequested() const { return !SocksServer.empty() && SocksLevel != 0; }
};
