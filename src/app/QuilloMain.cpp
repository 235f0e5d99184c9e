#include "QuilloMain.h"

#include "playback/Player.h"
#include "websearch/Search.h"

#include <QApplication>

int QuilloMain::run(int argc, char **argv)
{
    QApplication::setOrganizationName(QStringLiteral("Quillo"));
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    // The models live as long as the process: the player polls Spotify from its creation on,
    // and the search restores the stored Web connection in the background.
    Player player;
    Search search;
    search.restoreConnection();

    return app.exec();
}
