/*
 * Builds a lookup function that answers host names from a table it owns.
 */
#include "FakeHostLookup.h"

#include <QHostInfo>
#include <QTimer>

#include <utility>

TSocketServerConnection::THostLookup FakeHostLookup(
    std::map<QString, QList<QHostAddress>> table, bool answerAtOnce)
{
    return [table = std::move(table), answerAtOnce](const QString& name, QObject* context,
               std::function<void(const QHostInfo&)> done) {
        QHostInfo result;
        result.setHostName(name);
        if (const auto found = table.find(name); found != table.end()) {
            result.setAddresses(found->second);
        } else {
            result.setError(QHostInfo::HostNotFound);
            result.setErrorString(QStringLiteral("Host not found"));
        }
        // Answering at once runs done inside the lookup call itself. Otherwise a zero timer runs
        // it from the event loop, and the answer is dropped if context is destroyed first.
        if (answerAtOnce)
            done(result);
        else
            QTimer::singleShot(0, context, [done = std::move(done), result] { done(result); });
    };
}
