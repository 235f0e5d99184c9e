/*
 * Passes the views' requests on to Qt and the shared URL helper.
 */
#include "Desktop.h"

#include "shared/Urls.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

// The leading :: picks the free function; without it the method would call itself.
void Desktop::openURL(const QString &text)
{
    ::openURL(text);
}

void Desktop::copy(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void Desktop::quit()
{
    QCoreApplication::quit();
}
