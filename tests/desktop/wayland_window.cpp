// A screen-sized window of a native Wayland client. While it has the keyboard, a key reaches Quillo
// (an X11 client on XWayland) only through the compositor's own shortcut handling, as it does for
// a user typing in any Wayland application. Prints "active" and "inactive" as the window gains and
// loses the keyboard, and "key NAME" for every key it receives, so the test knows where a key went.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

#include <cstdio>

class Window : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(), size()), QColor(0x3d, 0x5a, 0x80));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const QString name = QKeySequence(event->key()).toString();
        std::printf("key %s\n", qPrintable(name.isEmpty() ? QString::number(event->key()) : name));
        std::fflush(stdout);
    }
};

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    Window window;
    window.setTitle(QStringLiteral("Wayland window"));
    QObject::connect(&window, &QWindow::activeChanged, &window, [&window] {
        std::puts(window.isActive() ? "active" : "inactive");
        std::fflush(stdout);
    });
    // Screen-sized rather than maximised: mutter never maps a Qt 6.4 window that asks to start
    // maximised.
    window.resize(app.primaryScreen()->availableSize());
    window.show();
    return app.exec();
}
