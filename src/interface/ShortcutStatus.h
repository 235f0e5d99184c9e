#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

// Where the keys that show and hide the panel stand, and everything the panel says about them:
// the notice in a place of its own, the footer's reminder and the × button's help. Every such
// text, and the keys' spelling, is made here; a new state is one more case of texts().
class ShortcutStatus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shortcut's state is provided by the panel's host.")
    Q_PROPERTY(State state READ state NOTIFY changed)
    // The keys as the user reads them ("Alt+Space"); empty while none is bound or grabbed.
    Q_PROPERTY(QString keys READ keys NOTIFY changed)
    // What the user should know and do; empty when all is well or once the user has read it.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(QString reminder READ reminder NOTIFY changed)
    Q_PROPERTY(QString hideHelp READ hideHelp NOTIFY changed)

public:
    enum class State {
        // Not known yet: the portal has not answered and no grab of our own reaches Quillo.
        Pending,
        // Quillo's own grab of Alt+Space on the X server holds.
        Grabbed,
        // The desktop bound keys through its shortcut portal.
        Bound,
        // Another X client (the window manager, mostly) holds Alt+Space and no portal bound a key.
        InUse,
        // A Wayland session without a portal binding: the grab hears only keys pressed in X11
        // windows.
        Unreachable,
        // The desktop asks the user to confirm the shortcut in a dialog of its own.
        Confirming,
        // The portal bound the keys, but GNOME keeps them for its window menu: they never reach
        // Quillo until the user frees them or chooses others.
        WindowMenu,
    };
    Q_ENUM(State)

    struct Texts {
        QString notice;
        QString reminder;
        QString hideHelp;
        bool operator==(const Texts &) const = default;
    };

    // The keys Quillo asks for and grabs itself.
    static QString defaultKeys();
    // The texts for a state: keys are the ones that reach Quillo (Grabbed, Bound) or the ones the
    // window menu keeps (WindowMenu), tray whether a tray shows Quillo's icon, gnome whether the
    // desktop is GNOME.
    static Texts texts(State state, const QString &keys, bool tray, bool gnome = false);
    // "Alt+Space" as the footer spells keys: "ALT SPACE"; a "+" that is itself the key stays.
    static QString spelled(const QString &keys);

    explicit ShortcutStatus(QObject *parent = nullptr);

    State state() const { return m_state; }
    QString keys() const { return m_keys; }
    QString notice() const;
    QString reminder() const { return current().reminder; }
    QString hideHelp() const { return current().hideHelp; }
    bool tray() const { return m_tray; }

    // keys only for Grabbed, Bound and WindowMenu; blank keys there stand for defaultKeys().
    void setState(State state, const QString &keys = {});
    void setTray(bool tray);
    void setGnome(bool gnome);
    // The user has read the notice: it stays away for this state, across launches, until a key
    // reaches Quillo again. The footer keeps the short form.
    Q_INVOKABLE void dismissNotice();

signals:
    void changed();

private:
    Texts current() const { return texts(m_state, m_keys, m_tray, m_gnome); }
    static QString name(State state);

    State m_state = State::Pending;
    QString m_keys;
    bool m_tray = false;
    bool m_gnome = false;
    // The state whose notice the user dismissed, as kept in the settings.
    QString m_dismissed;
};
