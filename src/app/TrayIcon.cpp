#include "TrayIcon.h"

#include "AppConstants.h"

#include <QGuiApplication>
#include <QIcon>
#include <QStyleHints>

TrayIcon::TrayIcon(QObject *parent)
    : QObject(parent)
    , m_icon(new QSystemTrayIcon(QIcon(App::trayIcon), this))
{
    m_icon->setToolTip(App::trayToolTip);
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
}

void TrayIcon::show()
{
    m_icon->show();
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    // Some tray hosts send a double click alone, others a click before it: a double click counts
    // only when it came without a click just before, so one gesture toggles once.
    const bool recentClick = m_sinceClick.isValid()
        && m_sinceClick.elapsed() <= QGuiApplication::styleHints()->mouseDoubleClickInterval();
    if (reason == QSystemTrayIcon::Trigger) {
        m_sinceClick.start();
        emit clicked();
    } else if (reason == QSystemTrayIcon::DoubleClick && !recentClick) {
        emit clicked();
    }
}
