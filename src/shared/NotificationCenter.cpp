/*
 * One signal carries every notification: post() emits it with a name, and each observer's
 * connection lets through only its own name.
 */
#include "NotificationCenter.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QThread>

NotificationCenter &NotificationCenter::instance()
{
    // Never deleted, so it is still there for late users during exit.
    static NotificationCenter *center = new NotificationCenter;
    return *center;
}

NotificationCenter *NotificationCenter::create(QQmlEngine *, QJSEngine *)
{
    // Otherwise the QML engine could take ownership and delete an object that C++ still uses.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void NotificationCenter::post(const QString &name, QObject *object)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    emit posted(name, object);
}

QMetaObject::Connection NotificationCenter::observe(
    const QString &name, const QObject *context, std::function<void(QObject *)> handler)
{
    // The direct connection runs handler inside post(); Qt drops it when context is destroyed.
    return connect(
        this, &NotificationCenter::posted, context,
        [name, handler = std::move(handler)](const QString &posted, QObject *object) {
            if (posted == name)
                handler(object);
        },
        Qt::DirectConnection);
}
