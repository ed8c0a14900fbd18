#pragma once

#include "FakeClock.h"
#include "MainConnectionUnit.h"

#include <memory>
#include <string>

class TFakeServerConnection;
class TWireDeflater;

// A real session manager over the fake transport, moved through its states
// by the test: log in, lose the connection, get it back, be refused, stop
// answering pings. Its clock starts at 10:55:03 and moves only when told; it
// has no tick timer. Windows under test listen to Connection().
class TScriptedSession {
public:
    // 10:55:03 on some day, in days.
    static double StartTime();

    TScriptedSession();
    ~TScriptedSession();
    TScriptedSession(const TScriptedSession&) = delete;
    TScriptedSession& operator=(const TScriptedSession&) = delete;

    TMainConnection& Connection() { return *m_connection; }
    FakeClock& Clock() { return m_clock; }

    // Gives credentials; the new connection comes up and answers its first ping.
    void LogIn();
    // The server closes the connection; the session notices at its next tick.
    void Drop();
    // The connection the session makes after a drop comes up and answers.
    void Reconnect();
    // The login is answered with STOP and the text.
    void Refuse(const std::string& text);
    // Ticks without ping answers until the session gives the connection up.
    void Stall();
    // One alert block of the category, as the server delivers it.
    void DeliverAlert(const std::string& category, const std::string& line);

private:
    TFakeServerConnection& WaitForConnection();
    void ComeUp();
    void Answer(int id, const std::string& body);
    int PingId();

    FakeClock m_clock;
    // Connections made in the process when the last one was taken.
    int m_made;
    std::unique_ptr<TMainConnection> m_connection;
    std::unique_ptr<TWireDeflater> m_deflater;
    TFakeServerConnection* m_transport = nullptr;
};
