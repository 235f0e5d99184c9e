#pragma once

#include "interface/PanelHost.h"

#include <QPointer>
#include <QQuickView>
#include <QSizeF>
#include <QStringList>

// The panel's closures on a plain Qt Quick view: each call is recorded, resize() resizes the
// view a turn later as the real panel does, releaseKeyboard() drops the view's keyboard focus,
// and pointer() answers what the test says.
class TestHost : public PanelHost
{
    Q_OBJECT

public:
    explicit TestHost(QQuickView *view, QObject *parent = nullptr);

    void hide() override;
    void pin(bool pinned) override;
    void resize(QSizeF size) override;
    void move(bool dragging) override;
    void releaseKeyboard() override;
    Pointer pointer() override { return reading; }

    // Every call so far, as "hide", "pin false", "resize 370x460", "move true", "releaseKeyboard".
    QStringList calls;
    Pointer reading;

    QStringList callsStartingWith(const QString &prefix) const;

private:
    QPointer<QQuickView> m_view;
};
