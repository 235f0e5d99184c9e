/*
 * Passes on only strictly parsed text with a scheme, since plain "abc" is a valid relative URL.
 */
#include "Urls.h"

#include <QDesktopServices>
#include <QUrl>

void openURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return;
    QDesktopServices::openUrl(url);
}
