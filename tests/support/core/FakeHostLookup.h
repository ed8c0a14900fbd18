#pragma once

#include "SocketServerConnection.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <map>

// A host lookup for the TCP transport that never asks the machine's resolver:
// names in the table resolve to their addresses, every other name is not found.
// The answer comes from the event loop, as the system's does, unless answerAtOnce.
TSocketServerConnection::THostLookup FakeHostLookup(
    std::map<QString, QList<QHostAddress>> table = {}, bool answerAtOnce = false);
