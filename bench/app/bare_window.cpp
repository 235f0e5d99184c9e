// The yardstick for Quillo's launch and memory: a bare Qt Quick window with one Controls button,
// drawn on the same (software) scene graph, titled as given (default "Bare Window").
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const QString title = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Bare Window");
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Controls\n"
                    "Window { width: 370; height: 460; visible: true; title: \""
        + title.toUtf8() + "\"\n  Button { anchors.centerIn: parent; text: \"Play\" } }");
    return app.exec();
}
