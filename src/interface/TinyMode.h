#pragma once

#include "HoverState.h"
#include "PanelHost.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQmlIntegration>

#include <chrono>

// Tiny mode of the panel: whether it is on (kept across restarts), whether the full player is
// unfolded over the bar, and the hover tick that unfolds it while the pointer rests on the panel
// and folds it once the pointer has left. The tick only runs while tiny mode is on.
class TinyMode : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PanelHost *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(bool tiny READ tiny WRITE setTiny NOTIFY tinyChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY collapsedChanged)
    Q_PROPERTY(bool interacting READ interacting WRITE setInteracting NOTIFY interactingChanged)

public:
    static constexpr std::chrono::milliseconds tickInterval{120};
    static inline const QString settingsKey = QStringLiteral("tinyPlayer");

    explicit TinyMode(QObject *parent = nullptr);

    PanelHost *host() const { return m_host; }
    void setHost(PanelHost *host);
    bool tiny() const { return m_tiny; }
    void setTiny(bool tiny);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool collapsed() const { return m_tiny && !m_expanded; }
    bool interacting() const { return m_interacting; }
    void setInteracting(bool interacting);

    // Folds to the bar at once; it unfolds again only after the pointer has left and come back.
    Q_INVOKABLE void compact();
    // Unfolds at once and forgets the pointer's history, for a request to focus the search.
    Q_INVOKABLE void unfoldForSearch();
    // A press inside the panel: no unfolding or folding until the pointer has left it.
    Q_INVOKABLE void suspendUntilExit();
    // One step of a drag of the bar, then its end: the window follows the pointer meanwhile.
    Q_INVOKABLE void dragStep();
    Q_INVOKABLE void dragEnd();

signals:
    void hostChanged();
    void tinyChanged();
    void expandedChanged();
    void collapsedChanged();
    void interactingChanged();

private:
    void sample();
    // Runs change, then tells whoever watches when the bar appeared or went.
    template <typename Change> void changeFolding(Change change);

    QPointer<PanelHost> m_host;
    bool m_tiny = false;
    bool m_expanded = false;
    bool m_interacting = false;
    HoverState m_hover;
    QTimer m_tick;
};
