#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

class Account;
class Player;
class Search;
class QuilloPanel;
class QQmlEngine;
class QQuickItem;
class TrayIcon;
class PortalShortcut;
class PanelActions;
class X11Shortcut;

// Owns the program's long-lived parts: the player, the Web account and its search, the panel with
// its content and their host, the tray icon and the global shortcut; shows and hides the panel and
// remembers its place.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // Creates the player, then the account and its search. content is the panel's root item.
    explicit AppDelegate(const QUrl &content, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Builds the panel and its content, places it, shows it and restores the Web search's
    // connection in the background; once the panel's first frame is painted (or a second has
    // passed without one) adds the tray icon and the shortcut. False, with the reason printed,
    // when the panel's content cannot be made (a QML module of the installation missing, say):
    // there is nothing to show then.
    bool launch();

    Player *player() const { return m_player; }
    Search *search() const { return m_search.get(); }
    QuilloPanel *panel() const { return m_panel.get(); }
    QQuickItem *content() const { return m_content.get(); }

    // A Wayland session, whose own windows an X11 key grab never hears from.
    static bool waylandSession();
    static bool gnomeDesktop();

    // Hides a visible panel; shows a hidden one with the search field to be focused. time is the
    // X server time of the user's request, 0 when not known; startupId names the launch or the
    // activation token that asked, if any.
    void toggle(uint32_t time = 0, const QString &startupId = {});
    void show(bool focusSearch, uint32_t time = 0, const QString &startupId = {});
    void hidePanel();

signals:
    // The shortcut's registration has finished: by the portal, by the X server, or not at all.
    void shortcutRegistered(bool registered);

private:
    // The steps of launch(), in their order.
    void createPanel();
    // False, with the reason printed, when the content cannot be made.
    bool createContent();
    void placePanel();
    // What the first frame does not show: the tray icon and the shortcut.
    void finishLaunch();
    void createTray();
    QCoro::Task<> registerShortcut();
    // The keys the portal bound, or GNOME's window menu keeping them.
    void showBoundKeys(const QString &keys, bool gnome);
    // GNOME's window menu took or gave back the keys.
    QCoro::Task<> followWindowMenu(QString keys);
    // Alt+Space once more, when another client held it: the user may have freed it since.
    void retryGrab();

    // The name of the portal session, kept in the settings so it is the same at every launch.
    static QString portalSessionToken();
    std::optional<QRect> savedFrame() const;
    void saveFrame();

    // Made with the delegate; children of it.
    Player *m_player;
    // Made with the delegate too; the search goes before the account it searches with.
    std::unique_ptr<Account> m_account;
    std::unique_ptr<Search> m_search;
    QUrl m_contentUrl;
    // Made by launch(), in this order. The content goes before the panel that shows it, and both
    // before the engine (a child) that made the content.
    std::unique_ptr<QuilloPanel> m_panel;
    QQmlEngine *m_engine = nullptr;
    PanelActions *m_host = nullptr;
    std::unique_ptr<QQuickItem> m_content;
    TrayIcon *m_tray = nullptr;
    X11Shortcut *m_grab = nullptr;
    PortalShortcut *m_portal = nullptr;
    // A drag moves the panel many times a second; its place is written once the moving stops.
    QTimer m_frameSave;
};
