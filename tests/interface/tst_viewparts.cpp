#include "TestHost.h"

#include <QQmlContext>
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

    // The module's qmldir and views are compiled in under qrc:/Quillo/. The parts that listen to
    // their window get testHost, whose signals the test sends itself.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("testHost"), &m_host);
    }

private:
    TestHost m_host{nullptr};
};

QUICK_TEST_MAIN_WITH_SETUP(tst_viewparts, Setup)
#include "tst_viewparts.moc"
