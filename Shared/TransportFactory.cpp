/*
 * Picks the transport from the connection settings, a tunnel by URL or a socket by host and port.
 */
#include "TransportFactory.h"

#include "HttpTunnels.h"
#include "SocketServerConnection.h"

std::pair<std::string, std::string> SplitServerAddress(const std::string& address)
{
    const auto colon = address.find(':');
    if (colon == std::string::npos)
        return { address, "8888" };
    // Only the first colon splits: "host:1:2" gives the port "1:2", and "host:" gives an empty
    // port, not the default.
    return { address.substr(0, colon), address.substr(colon + 1) };
}

std::unique_ptr<TGenericServerConnection> MakeTransport(const TConnectionSettings& settings)
{
    std::unique_ptr<TGenericServerConnection> transport;
    if (settings.UseHttpTunnel) {
        transport = std::make_unique<THttpTunnel>(settings.HttpTunnelUrl);
    } else {
        const auto [host, port] = SplitServerAddress(settings.ServerAddress);
        transport = std::make_unique<TSocketServerConnection>(host, port);
    }
    transport->Settings = settings;
    return transport;
}
