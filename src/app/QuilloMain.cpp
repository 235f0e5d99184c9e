#include "QuilloMain.h"

#include "AppConstants.h"
#include "AppDelegate.h"
#include "ApplicationService.h"
#include "QuitSignals.h"
#include "desktop/DesktopConstants.h"
#include "desktop/XInputGuard.h"
#include "shared/Settings.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdio>
#include <optional>

int QuilloMain::run(int argc, char **argv)
{
    // Read before Qt takes the launch's startup id out of the environment.
    const QVariantMap launch = ApplicationService::launchPlatformData();
    const QByteArray platform = preferredPlatform(qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"),
        qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    // The software scene graph draws the panel in a fraction of the memory and start-up time of
    // the GPU path; the user's own QT_QUICK_BACKEND still wins.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    QApplication::setOrganizationName(Settings::organization);
    QApplication::setApplicationName(Settings::application);
    QApplication::setDesktopFileName(desktop::applicationId);
    // The panel draws everything itself: a desktop's platform theme (GNOME's pulls in GTK and
    // doubles the memory) would bring nothing but its cost. The user's choice of theme stays in
    // the environment for the programs Quillo opens.
    QApplication::setDesktopSettingsAware(false);
    const QByteArray platformTheme = qgetenv("QT_QPA_PLATFORMTHEME");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    QApplication app(argc, argv);
    if (!platformTheme.isNull())
        qputenv("QT_QPA_PLATFORMTHEME", platformTheme);
    app.setQuitOnLastWindowClosed(false);
    // Before the first input event: Xwayland may report a pointer device Qt cannot place.
    std::optional<XInputGuard> inputGuard;
    if (const auto *x11 = app.nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->connection())
        inputGuard.emplace(x11->connection());
    const bool toggle = app.arguments().contains(App::toggleOption);

    // Answering comes before claiming the name, so a launch that finds the name owned never
    // calls an object that is not there yet.
    ApplicationService service;
    service.publish();
    switch (ApplicationService::claim()) {
    case ApplicationService::Claim::Running:
        if (toggle ? ApplicationService::toggleRunning(launch) : ApplicationService::activateRunning(launch))
            return 0;
        std::fprintf(stderr, "%s\n", qPrintable(AppTexts::notAnswering()));
        return 1;
    case ApplicationService::Claim::Owned:
    case ApplicationService::Claim::NoBus:
        break;
    }

    AppDelegate delegate(App::panelContent);
    QObject::connect(&service, &ApplicationService::activated, &delegate,
        [&delegate](const QString &startupId) { delegate.show(true, 0, startupId); });
    QObject::connect(&service, &ApplicationService::toggled, &delegate,
        [&delegate](const QString &startupId) { delegate.toggle(0, startupId); });
    if (!delegate.launch())
        return 1;
    // Started by a key bound to toggle: the user is about to type.
    if (toggle)
        delegate.show(true);
    const QuitSignals quitSignals;
    return app.exec();
}

QByteArray QuilloMain::preferredPlatform(const QByteArray &platform, const QByteArray &sessionType,
    const QByteArray &waylandDisplay, const QByteArray &display)
{
    if (!platform.isEmpty() || !waylandSession(sessionType, waylandDisplay) || display.isEmpty())
        return {};
    return "xcb";
}

bool QuilloMain::waylandSession(const QByteArray &sessionType, const QByteArray &waylandDisplay)
{
    return sessionType == "wayland" || !waylandDisplay.isEmpty();
}
