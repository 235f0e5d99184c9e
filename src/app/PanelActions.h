#pragma once

#include "interface/PanelHost.h"

#include <QPointer>

class AppDelegate;

// The panel's closures as the views see them: each call reaches the delegate it was made for, and
// does nothing once that delegate or its panel is gone.
class PanelActions : public PanelHost
{
    Q_OBJECT

public:
    explicit PanelActions(AppDelegate *delegate, QObject *parent = nullptr);

    void hide() override;
    void pin(bool pinned) override;
    void resize(QSizeF size) override;
    void move(bool dragging) override;
    void releaseKeyboard() override;
    Pointer pointer() override;

private:
    QPointer<AppDelegate> m_delegate;
};
