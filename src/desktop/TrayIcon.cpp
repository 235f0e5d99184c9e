#include "TrayIcon.h"

#include "DesktopConstants.h"

#include <QIcon>

TrayIcon::TrayIcon(QObject *parent)
    : QObject(parent)
    , m_icon(new QSystemTrayIcon(QIcon(desktop::trayIcon), this))
{
    m_icon->setToolTip(desktop::trayToolTip);
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
}

void TrayIcon::show()
{
    m_icon->show();
}

bool TrayIcon::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    // A second click soon after the first arrives as a double click instead of a click (XEmbed
    // trays), and some hosts send only double clicks: each press counts once either way.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        emit clicked();
}
