#pragma once

#include <QObject>
#include <QSystemTrayIcon>

// Quillo's icon in the desktop's tray (StatusNotifierItem or XEmbed). It has no menu; a click
// asks to show or hide the panel.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit TrayIcon(QObject *parent = nullptr);

    void show();
    // Whether the desktop has a tray that shows the icon (a StatusNotifierItem host or an XEmbed
    // tray).
    static bool available();

signals:
    void clicked();

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon *m_icon;
};
