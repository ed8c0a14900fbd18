#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

// A stand-in for the desktop's notification service on a test bus: it owns
// org.freedesktop.Notifications, records every Notify call and answers with
// increasing ids, and sends ActionInvoked when the test says the user clicked.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct TCall {
        QString AppName;
        uint ReplacesId;
        QString AppIcon;
        QString Summary;
        QString Body;
        QStringList Actions;
        QVariantMap Hints;
        int ExpireTimeout;
    };

    // Registers the service on the connection; Registered() says whether it worked.
    explicit FakeNotificationService(QDBusConnection bus);
    ~FakeNotificationService() override;
    bool Registered() const { return m_registered; }

    const std::vector<TCall>& Calls() const { return m_calls; }
    // Sends ActionInvoked(id, action) as the service does when the user clicks.
    void InvokeAction(uint id, const QString& action);

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    std::vector<TCall> m_calls;
    uint m_nextId = 1;
};
