#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

// The process-wide notification centre through which the window layer and the views talk.
// Posting happens on the GUI thread, and every observer has run before post() returns.
class NotificationCenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString pointerDown READ pointerDownName CONSTANT)
    Q_PROPERTY(QString clearFocus READ clearFocusName CONSTANT)
    Q_PROPERTY(QString focusSearch READ focusSearchName CONSTANT)

public:
    // A left mouse press reached the panel (object: the panel).
    static inline const QString pointerDown = QStringLiteral("QuilloPointerDown");
    // The panel gave up keyboard focus (object: the panel).
    static inline const QString clearFocus = QStringLiteral("QuilloClearFocus");
    // The panel was brought forward and the search field is to take focus (no object).
    static inline const QString focusSearch = QStringLiteral("FocusSearch");

    static NotificationCenter &instance();
    static NotificationCenter *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void post(const QString &name, QObject *object = nullptr);

    // Calls handler with the posting object for every post of name, while context lives.
    QMetaObject::Connection observe(
        const QString &name, const QObject *context, std::function<void(QObject *)> handler);

signals:
    void posted(const QString &name, QObject *object);

private:
    NotificationCenter() = default;

    QString pointerDownName() const { return pointerDown; }
    QString clearFocusName() const { return clearFocus; }
    QString focusSearchName() const { return focusSearch; }
};
