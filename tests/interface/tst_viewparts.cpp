#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQuickTest>

// The Quillo module's type registration, generated into the library; naming it links it in.
void qml_register_types_Quillo();

// The parts of the full player, each alone in a real Qt Quick window; the test cases are the
// QML files in qml/.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        // Drawn as Quillo draws, on the software scene graph.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        [[maybe_unused]] volatile auto registration = &qml_register_types_Quillo;
    }

    // The module's qmldir and views are compiled in under qrc:/Quillo/.
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_viewparts, Setup)
#include "tst_viewparts.moc"
