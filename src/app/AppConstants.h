#pragma once

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <chrono>

// The life cycle's fixed names and delays: the panel's content, the command line, and what the
// program keeps in its settings.
namespace App {

// The panel's whole content: one QML item given the player, the search and the panel's host.
inline const QUrl panelContent = QUrl(QStringLiteral("qrc:/Quillo/QuilloShell.qml"));

inline const QString frameKey = QStringLiteral("QuilloPosition");
// How long the panel keeps still before its frame is written: a drag writes once, at its end.
inline constexpr std::chrono::milliseconds frameSaveDelay{400};
// How long the tray icon and the shortcut wait for the panel's first frame before coming
// without it.
inline constexpr std::chrono::milliseconds launchRestDelay{1000};

// `quillo --toggle`, for keys bound in the desktop's own settings, and the desktop entry's
// action of the same name.
inline const QString toggleOption = QStringLiteral("--toggle");
inline const QString toggleAction = QStringLiteral("toggle");

// The portal session's handle token, the same at every launch: the desktop keeps the binding
// the user confirmed under it.
inline const QString portalTokenKey = QStringLiteral("portalSessionToken");

} // namespace App

// What the life cycle tells the user, translated in its own context.
class AppTexts
{
    Q_DECLARE_TR_FUNCTIONS(QuilloMain)

public:
    // On standard error, when a second launch finds Quillo running yet unable to answer.
    static QString notAnswering() { return tr("Quillo is already running but did not answer."); }
};
