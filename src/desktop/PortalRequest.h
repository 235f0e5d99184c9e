#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <optional>

// One request to the desktop portal, whose answer comes later as a Response signal on an
// object path the caller can predict from its own bus name and a token it chooses.
class PortalRequest : public QObject
{
    Q_OBJECT

public:
    struct Answer {
        uint response = 2; // 0 success, 1 cancelled by the user, 2 other
        QVariantMap results;
    };

    // Listens for the answer before the call is made, so it cannot be missed.
    explicit PortalRequest(QDBusConnection bus, QObject *parent = nullptr);

    QString token() const { return m_token; }
    // The answer, or none when none came in time.
    QCoro::Task<std::optional<Answer>> answer(std::chrono::milliseconds timeout);

signals:
    void answered();

private slots:
    void response(uint response, const QVariantMap &results);

private:
    QString m_token;
    std::optional<Answer> m_answer;
};
