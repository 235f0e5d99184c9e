#pragma once

#include <QCoroTask>
#include <QDBusVariant>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQmlIntegration>

#include <optional>

// Whether the desktop asks programs to cut animations, read through the desktop portal's
// settings at start and followed as it changes: GNOME's enable-animations set to false, or KDE's
// animation speed set to 0 (instant). Without a portal or either key, motion stays on.
class ReducedMotion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool reduced READ reduced NOTIFY reducedChanged)

public:
    // Read at the portal's service and path (PortalConstants.h).
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString gnomeNamespace = QStringLiteral("org.gnome.desktop.interface");
    static inline const QString gnomeKey = QStringLiteral("enable-animations");
    static inline const QString kdeNamespace = QStringLiteral("org.kde.kdeglobals.KDE");
    static inline const QString kdeKey = QStringLiteral("AnimationDurationFactor");

    explicit ReducedMotion(QObject *parent = nullptr);

    bool reduced() const { return m_gnome.value_or(false) || m_kde.value_or(false); }

    // What one setting says about motion: true to reduce it, false to keep it, nothing when the
    // setting is not one of the two above or its value is unusable.
    static std::optional<bool> reducesMotion(
        const QString &nameSpace, const QString &key, const QVariant &value);

signals:
    void reducedChanged();

private slots:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    QCoro::Task<void> read(QString nameSpace, QString key);
    void apply(const QString &nameSpace, const QString &key, const QVariant &value);

    std::optional<bool> m_gnome;
    std::optional<bool> m_kde;
    QSet<QString> m_changed; // namespaces whose setting has changed since start
};
