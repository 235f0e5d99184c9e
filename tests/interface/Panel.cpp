/*
 * Loads the shell's QML into a plain view and finds parts of it by object name. The constructor
 * hands the player, the search and a TestHost to the root item, and the look-ups walk the item
 * tree from that root. prepare() has to run before a view exists, because the drawing backend
 * can't be changed afterwards.
 */
#include "Panel.h"

#include "playback/Player.h"
#include "shared/Settings.h"
#include "websearch/Search.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

// The Quillo module's type registration, generated into the library; naming it links it in.
void qml_register_types_Quillo();

void Panel::prepare()
{
    // volatile makes the compiler keep this otherwise unused address, and with it the reference
    // the linker needs.
    [[maybe_unused]] volatile auto registration = &qml_register_types_Quillo;
    // The views keep their settings where the program does.
    QCoreApplication::setOrganizationName(Settings::organization);
    QCoreApplication::setApplicationName(Settings::application);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

Panel::Panel(Player *player, Search *search)
    : view(std::make_unique<QQuickView>())
    , host(std::make_unique<TestHost>(view.get()))
{
    view->setColor(Qt::transparent);
    // The shell takes the view's size, so a resize by the TestHost reaches it too.
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setFlag(Qt::FramelessWindowHint);
    view->engine()->addImportPath(QStringLiteral("qrc:/"));
    // Set before the source, since loading creates the root item with these values.
    view->setInitialProperties({
        {QStringLiteral("player"), QVariant::fromValue(player)},
        {QStringLiteral("search"), QVariant::fromValue(search)},
        {QStringLiteral("host"), QVariant::fromValue<PanelHost *>(host.get())},
    });
    view->setSource(QUrl(QStringLiteral("qrc:/Quillo/QuilloShell.qml")));
    if (!view->errors().isEmpty())
        qFatal("the shell did not load: %s", qPrintable(view->errors().constFirst().toString()));
}

Panel::~Panel()
{
    // Members are destroyed in reverse order, host first. Dropping the view here ends the scene
    // while the host it refers to still exists.
    view.reset();
}

QQuickItem *Panel::shell() const
{
    return view->rootObject();
}

namespace {

// Delegates and loaded items are not always QObject children of their visual parents.
QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

// Goes on below a match, where findItem stops, so nested items of the same name are found too,
// parent before child.
void collectItems(QQuickItem *root, const QString &objectName, QList<QQuickItem *> &found)
{
    if (root->objectName() == objectName)
        found.append(root);
    for (QQuickItem *child : root->childItems())
        collectItems(child, objectName, found);
}

} // namespace

QObject *Panel::object(const QString &objectName) const
{
    if (QQuickItem *found = item(objectName))
        return found;
    // For objects that are not visual items, which the item tree does not hold.
    return shell()->findChild<QObject *>(objectName);
}

QQuickItem *Panel::item(const QString &objectName) const
{
    return findItem(shell(), objectName);
}

QList<QQuickItem *> Panel::items(const QString &objectName) const
{
    QList<QQuickItem *> found;
    collectItems(shell(), objectName, found);
    return found;
}
