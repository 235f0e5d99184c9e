#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

// The running Quillo on the session bus under its application id: a second launch asks it to
// come forward instead of starting another panel.
class ApplicationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    enum class Claim {
        Owned, // this process is the running Quillo
        Running, // another process is
        NoBus, // there is no session bus to ask: this process runs alone
    };

    explicit ApplicationService(QObject *parent = nullptr);

    // Claims the application id on the session bus.
    static Claim claim();
    // This launch's startup notification id and activation token, from the environment.
    static QVariantMap launchPlatformData();
    // Asks the running Quillo to come forward with the search focused, passing on this launch's
    // platform data so the panel may take the focus.
    static bool activateRunning(const QVariantMap &platformData);
    // Asks the running Quillo to show its panel with the search focused when hidden, or to hide
    // it when shown.
    static bool toggleRunning(const QVariantMap &platformData);
    // Answers Activate calls from now on.
    bool publish();

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);
    // The desktop entry's actions; "toggle" is the only one.
    Q_SCRIPTABLE void ActivateAction(
        const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData);

signals:
    // A launch asked for the panel; startupId is its activation token, possibly empty.
    void activated(const QString &startupId);
    // A launch asked to show or hide the panel.
    void toggled(const QString &startupId);
};
