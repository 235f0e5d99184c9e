#pragma once

#include "TestHost.h"

#include <QQuickView>

#include <memory>

class Player;
class Search;
class QQuickItem;

// The shell as the program shows it, in a plain view with a TestHost, drawn on the software
// scene graph. Call prepare() once before the first window; it also gives the test the program's
// settings identity.
struct Panel {
    static void prepare();

    Panel(Player *player, Search *search);
    ~Panel();

    // The first item under the shell with this objectName.
    QQuickItem *item(const QString &objectName) const;
    QObject *object(const QString &objectName) const;
    // Every item with this objectName, in the order of the item tree.
    QList<QQuickItem *> items(const QString &objectName) const;
    QQuickItem *shell() const;

    std::unique_ptr<QQuickView> view;
    std::unique_ptr<TestHost> host;
};
