#pragma once

#include <QCoroTask>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include <memory>
#include <optional>

class GnomeWindowMenu;

// The desktop portal's global shortcut: one session with Quillo's one shortcut bound in it. The
// shortcut goes both where the current portal reads it (BindShortcuts) and where the earlier
// draft that KDE Plasma 5.27 speaks reads it (CreateSession's options).
class PortalShortcut : public QObject
{
    Q_OBJECT
    // The portal waits for the user to confirm the shortcut in a dialog of the desktop's.
    Q_PROPERTY(bool confirming READ confirming NOTIFY confirmingChanged)

public:
    explicit PortalShortcut(QObject *parent = nullptr);
    ~PortalShortcut() override;

    // Asks the portal for the shortcut in a session named sessionToken (the desktop keeps what
    // the user confirmed under that name, so it is the same at every launch). The keys the
    // portal bound, as the panel names them (empty when it does not say); none when there is no
    // portal with global shortcuts or it did not bind the shortcut. Asked again, it closes the
    // session it made before and binds anew.
    QCoro::Task<std::optional<QString>> bind(QString sessionToken);

    // Whether GNOME keeps these keys (as the panel names them) for its window menu, so that the
    // portal never hears them: GNOME's Alt+Space, read in GNOME's settings. Ask on GNOME only.
    bool keptByWindowMenu(const QString &keys);

    bool confirming() const { return m_confirming; }

    // A token the portal accepts as a session name: letters, digits and underscores.
    static bool isSessionToken(const QString &token);
    static QString newSessionToken();

signals:
    // The user pressed the shortcut; token, when the portal gave one, lets the panel take the
    // focus.
    void activated(const QString &token);
    void confirmingChanged(bool confirming);
    // The keys GNOME keeps for its window menu changed: ask keptByWindowMenu() again.
    void windowMenuChanged();

private slots:
    void portalActivated(
        const QDBusObjectPath &session, const QString &id, qulonglong timestamp, const QVariantMap &options);

private:
    void setConfirming(bool confirming);

    QString m_session;
    bool m_listening = false;
    bool m_confirming = false;
    // Made at the first question, so that only GNOME reads GNOME's settings.
    std::unique_ptr<GnomeWindowMenu> m_windowMenu;
};
