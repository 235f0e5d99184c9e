#pragma once

#include "ChildProcess.h"

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQuickWindow>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWindow>

#include "shared/Settings.h"

// Small helpers for tests that run on the X server of tests/app/xsession.sh.
namespace XTools {

// Whether xsession.sh started a window manager / a compositing manager.
inline bool windowManager()
{
    return qEnvironmentVariable("QUILLO_TEST_WM") == u"openbox";
}

inline bool compositor()
{
    return qEnvironmentVariable("QUILLO_TEST_COMPOSITOR") == u"1";
}

// Runs a command to its end and returns its standard output; empty when it failed.
inline QString run(const QString &program, const QStringList &arguments)
{
    TestProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Sends input as a user would, through the X server's test extension.
inline bool xdotool(const QStringList &arguments)
{
    TestProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// One property of a window as xprop prints it ("" when absent).
inline QString property(WId window, const QString &name)
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), name}).trimmed();
}

// The colour the screen shows at a global position.
inline QColor pixel(QPoint global)
{
    const QImage shot
        = QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
    return shot.isNull() ? QColor() : shot.pixelColor(0, 0);
}

// Runs a test of the whole application shell as the program runs: a widget application (for the
// tray icon) with the program's settings identity, drawing on the software scene graph, that
// stays up with no window shown.
template <typename Test> int runShellTest(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication::setOrganizationName(Settings::organization);
    QApplication::setApplicationName(Settings::application);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace XTools
