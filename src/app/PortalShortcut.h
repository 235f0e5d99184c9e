#pragma once

#include <QCoroTask>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

// The desktop portal's global shortcut: one session with Quillo's one shortcut bound in it.
class PortalShortcut : public QObject
{
    Q_OBJECT

public:
    explicit PortalShortcut(QObject *parent = nullptr);
    ~PortalShortcut() override;

    // Asks the portal for the shortcut; false when there is no portal with global shortcuts, or
    // it did not bind the shortcut.
    QCoro::Task<bool> bind();

signals:
    // The user pressed the shortcut; token, when the portal gave one, lets the panel take the
    // focus.
    void activated(const QString &token);

private slots:
    void portalActivated(
        const QDBusObjectPath &session, const QString &id, qulonglong timestamp, const QVariantMap &options);

private:
    QString m_session;
};
