#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

// What the views ask of the desktop: open a link, put text on the clipboard, quit.
class Desktop : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Hands the text to the desktop as a URL; text that is not one is ignored.
    Q_INVOKABLE static void openURL(const QString &text);
    // Empties the clipboard, then puts the text on it as plain text.
    Q_INVOKABLE static void copy(const QString &text);
    Q_INVOKABLE static void quit();
};
