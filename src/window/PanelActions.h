#pragma once

#include "interface/PanelHost.h"

#include <QPointer>

class QuilloPanel;

// The panel's side of the contract with its views: each call reaches the panel it was made for,
// and does nothing once that panel is gone; what the panel tells, the views hear.
class PanelActions : public PanelHost
{
    Q_OBJECT

public:
    explicit PanelActions(QuilloPanel *panel, QObject *parent = nullptr);

    void hide() override;
    void pin(bool pinned) override;
    void resize(QSizeF size) override;
    void move(bool dragging) override;
    void releaseKeyboard() override;
    Pointer pointer() override;

private:
    QPointer<QuilloPanel> m_panel;
};
