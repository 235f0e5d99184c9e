#include "OversizedArt.h"
#include "PngBytes.h"
#include "TlsServer.h"
#include "shared/Colors.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

// The Quillo module's type registration, generated into the library; naming it links it in.
void qml_register_types_Quillo();

namespace {

// Red with blue bands across its long ends: only a cover that fills and crops shows no blue.
QByteArray bandedArt(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    QPainter painter(&image);
    const bool wide = size.width() > size.height();
    const QRect middle = wide ? QRect(size.width() / 4, 0, size.width() / 2, size.height())
                              : QRect(0, size.height() / 4, size.width(), size.height() / 2);
    painter.fillRect(middle, QColor(255, 0, 0));
    painter.end();
    return pngBytes(image);
}

} // namespace

// Serves the art the QML tests show, from a real HTTPS server this process alone trusts.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        // Drawn as Quillo draws, on the software scene graph.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        [[maybe_unused]] volatile auto registration = &qml_register_types_Quillo;
        m_server = std::make_unique<TlsServer>();
        m_server->trustInThisProcess();
        m_server->setHandler([wide = bandedArt({200, 100}), tall = bandedArt({100, 200}),
                                 large = bandedArt({1500, 750})](const HttpRequest &request) -> HttpReply {
            if (request.path == "/wide.png")
                return {200, wide, "image/png"};
            if (request.path == "/large.png")
                return {200, large, "image/png"};
            if (request.path == "/padded.png")
                return {200, wide + QByteArray(9 * 1024 * 1024, '\0'), "image/png"};
            if (request.path == "/bomb.jpg")
                return {200, OversizedArt::jpeg({40000, 40000}), "image/jpeg"};
            if (request.path == "/tall.png")
                return {200, tall, "image/png"};
            if (request.path == "/slow.png") {
                HttpReply reply{200, wide, "image/png"};
                reply.delayMs = 1500;
                return reply;
            }
            if (request.path == "/text.png")
                return {200, "no picture", "text/plain"};
            return {404, "not found", "text/plain"};
        });
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // The module's qmldir and views are compiled in under qrc:/Quillo/.
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(
            QStringLiteral("artServer"), m_server->baseUrl().toString());
        engine->rootContext()->setContextProperty(QStringLiteral("sharedMint"), mint());
        // Art on disk, named by a path without a scheme.
        const QString local = m_dir.filePath(QStringLiteral("local.png"));
        QFile file(local);
        if (file.open(QIODevice::WriteOnly))
            file.write(bandedArt({200, 100}));
        engine->rootContext()->setContextProperty(QStringLiteral("localArtPath"), local);
    }

    void cleanupTestCase() { m_server.reset(); }

private:
    std::unique_ptr<TlsServer> m_server;
    QTemporaryDir m_dir;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_themeqml, Setup)
#include "tst_themeqml.moc"
