#pragma once

#include "ConnectionSettings.h"
#include "GenericServerConnection.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

// Makes the transport that settings ask for, carrying those settings.
using TTransportFactory
    = std::function<std::unique_ptr<TGenericServerConnection>(const TConnectionSettings& settings)>;

// Host and port of ServerAddress: split at the first ":", the port "8888" when there is none.
std::pair<std::string, std::string> SplitServerAddress(const std::string& address);

// The program's factory: the HTTP tunnel for UseHttpTunnel, else TCP to ServerAddress.
std::unique_ptr<TGenericServerConnection> MakeTransport(const TConnectionSettings& settings);
