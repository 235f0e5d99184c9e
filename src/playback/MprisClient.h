#pragma once

#include "MprisRequest.h"
#include "PlaybackFailure.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QDBusMessage;
class SpotifyWatcher;
struct BusReply;

// What one request came back with.
struct MprisOutcome {
    // The Player interface's properties, as plain values: the answer to a status query.
    std::optional<QVariantMap> properties;
    std::optional<PlaybackFailure> failure;
    // The client went away before the answer came; so did whoever owns it. Nothing else is set.
    bool dropped = false;
};

// Spotify's media player over the session bus, as typed requests. Each request is one call or
// two (a read, then the call that depends on it), each limited to five seconds; they are made
// and awaited on the GUI thread while Qt's bus thread waits for the answers. A request still
// waiting when the client is destroyed comes back dropped.
//
// It also passes on what the player announces with PropertiesChanged, taken only from the
// connection that owns Spotify's name now.
class MprisClient : public QObject
{
    Q_OBJECT

public:
    MprisClient(const QString &service, const SpotifyWatcher *spotify, QObject *parent = nullptr);
    ~MprisClient() override;

    QCoro::Task<MprisOutcome> perform(MprisRequest request);

signals:
    // changed holds plain values; invalidated names properties that changed without their values.
    void announced(const QVariantMap &changed, const QStringList &invalidated);

private slots:
    void propertiesChanged(const QDBusMessage &message);

private:
    QCoro::Task<BusReply> call(QDBusMessage message);
    QDBusMessage playerCall(const QString &method) const;
    QDBusMessage propertiesCall(const QString &method) const;
    QCoro::Task<BusReply> get(QString property);
    QCoro::Task<BusReply> set(QString property, QVariant value);
    QCoro::Task<MprisOutcome> setPosition(qint64 microseconds);

    QDBusConnection m_bus;
    QString m_service;
    const SpotifyWatcher *m_spotify;
};
