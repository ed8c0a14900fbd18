#pragma once

#include "SessionHealth.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <cstdint>

class TAlertForm;
class TMainConnection;
struct TAlertWindowKindRow;

// A local date-time in days as "HH:mm:ss".
QString TimeOfDayText(double days);
// What a window shows while the session is not working; empty while it works.
QString StaleText(const TSessionHealth& health);
// The text of the line a history list gets after a reconnect; empty unless
// the session works again after an outage.
QString GapText(const TSessionHealth& health);

// Kinds whose list keeps what came before and grows at the top: they mark a
// reconnect with a gap line. The others show the server's whole list and stay
// marked as stale until their first list after it.
bool KeepsHistory(const TAlertWindowKindRow& kind);
// Kinds whose rows move as alerts come in, and so hold still under the pointer.
bool ScrollsWithAlerts(const TAlertWindowKindRow& kind);

// The band across the top of an alert window that says why its rows are not
// live; hidden while they are.
class TConnectionStrip : public QWidget {
public:
    explicit TConnectionStrip(QWidget* parent);
    const QString& Text() const { return m_text; }
    // An empty text hides the strip; a refusal shows in red, anything else in amber.
    void SetText(const QString& text, bool refused);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    bool m_refused = false;
};

// Shows a configured window's connection state: the strip, the grid shaded
// while not live, the gap line in a history list after a reconnect, and the
// time of the window's last alert in its tooltip and accessible description.
// A child of the window; it follows the session's health from its creation.
class TConnectionMarks : public QObject {
public:
    TConnectionMarks(TAlertForm& window, TMainConnection& connection);

    // An alert of the window's subscription went into its list.
    void AlertShown();
    TConnectionStrip& Strip() const { return *m_strip; }
    // What the tooltip and the accessible description say.
    QString Description() const;

private:
    void HealthChanged();
    void Show();

    TAlertForm& m_window;
    TMainConnection& m_connection;
    TConnectionStrip* m_strip;
    bool m_keepsHistory;
    // A whole-list window waits for its first list after an outage.
    bool m_awaitingList = true;
    double m_markedReconnect = 0;
    double m_lastAlert = 0;
    std::int64_t m_lastAlertSecond = -1;
};
