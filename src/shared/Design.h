#pragma once

#include <QColor>
#include <QObject>
#include <QSize>
#include <QtQml/qqmlregistration.h>

// The sizes and colours the panel's design fixes, in one place for the program and its views.
namespace design {

// The full player, and the bar it folds to, which has rounder corners.
inline constexpr QSize panelSize{370, 460};
inline constexpr QSize barSize{320, 76};
// The full player's height with the settings open, and with search results shown; taller only
// while extra lines show.
inline constexpr int settingsPanelHeight = 710;
inline constexpr int resultsPanelHeight = 688;
inline constexpr int panelRadius = 18;
inline constexpr int barRadius = 24;

// Mint: the accent until an album gives its own, and the cover placeholder's symbol.
inline QColor accent()
{
    return QColor::fromRgbF(0.4f, 0.94f, 0.65f, 1.0f);
}
// Second-rank texts and symbols on the dark panel.
inline QColor secondary()
{
    return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.55f);
}

} // namespace design

// The same values for QML, as the Design singleton.
class Design : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QSize panelSize READ panelSize CONSTANT)
    Q_PROPERTY(QSize barSize READ barSize CONSTANT)
    Q_PROPERTY(int panelRadius READ panelRadius CONSTANT)
    Q_PROPERTY(int barRadius READ barRadius CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)

public:
    using QObject::QObject;

    QSize panelSize() const { return design::panelSize; }
    QSize barSize() const { return design::barSize; }
    int panelRadius() const { return design::panelRadius; }
    int barRadius() const { return design::barRadius; }
    QColor accent() const { return design::accent(); }
    QColor secondary() const { return design::secondary(); }
};
