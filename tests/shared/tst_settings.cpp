#include "app/AppConstants.h"
#include "interface/TinyMode.h"
#include "shared/Settings.h"
#include "window/PanelFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The settings file as a long session may find it: left unreadable by a crash or another program,
// or in a home that cannot be written. Quillo starts with its defaults either way, and says once
// per file that changes will not be kept.
class SettingsTest : public QObject
{
    Q_OBJECT

public:
    // mountable: this process has a mount namespace of its own, in which it may make a folder
    // read-only (as root, permissions stop no write).
    explicit SettingsTest(bool mountable)
        : m_mountable(mountable)
    { }

private slots:
    void init();
    void cleanup();
    void unreadableFileStartsWithDefaults_data();
    void unreadableFileStartsWithDefaults();
    void unwritableFileSaysSoOnceAndKeepsWorking_data();
    void unwritableFileSaysSoOnceAndKeepsWorking();

private:
    QString file() const
    {
        return m_home->filePath(Settings::organization + u'/' + Settings::application + u".conf"_s);
    }
    void write(const QByteArray &bytes) const;
    // Makes the settings folder read-only; false when this process cannot.
    bool makeReadOnly(const QString &folder);

    const bool m_mountable;
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_mounted;
};

void SettingsTest::init()
{
    // A folder of its own for every case: QSettings keeps the files it has read in a cache.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home->path());
}

void SettingsTest::cleanup()
{
    if (!m_mounted.isEmpty())
        umount(QFile::encodeName(std::exchange(m_mounted, QString())).constData());
    QFile(m_home->filePath(Settings::organization))
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_home.reset();
}

void SettingsTest::write(const QByteArray &bytes) const
{
    QDir().mkpath(QFileInfo(file()).path());
    QFile out(file());
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), bytes.size());
}

bool SettingsTest::makeReadOnly(const QString &folder)
{
    if (geteuid() != 0) {
        QFile(file()).setPermissions(QFile::ReadOwner);
        return QFile(folder).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    const QByteArray path = QFile::encodeName(folder);
    if (!m_mountable || mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    m_mounted = folder;
    return mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void SettingsTest::unreadableFileStartsWithDefaults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("random bytes") << QByteArray::fromHex("8f00ff3d0a5b1b7e00c3283d3d0a");
    QTest::newRow("values of the wrong kind")
        << QByteArray("[General\ntinyPlayer=maybe\nQuilloPosition=@Rect(garbage\n\x01\x02=\n");
    QTest::newRow("a switch written by hand") << QByteArray("[General]\ntinyPlayer=1x\n");
    QTest::newRow("cut off") << QByteArray("[General]\nQuilloPosition=@Rect(10 20");
}

void SettingsTest::unreadableFileStartsWithDefaults()
{
    QFETCH(QByteArray, bytes);
    write(bytes);
    QVERIFY(!TinyMode().tiny());
    QCOMPARE(PanelFrame::saved(Settings::store().value(App::frameKey)), std::nullopt);

    // The next change replaces what could not be read.
    QVERIFY(Settings::save(TinyMode::settingsKey, true));
    QVERIFY(TinyMode().tiny());
    QVERIFY(Settings::save(App::frameKey, QRect(10, 20, 370, 460)));
    QCOMPARE(PanelFrame::saved(Settings::store().value(App::frameKey)), QRect(10, 20, 370, 460));
}

void SettingsTest::unwritableFileSaysSoOnceAndKeepsWorking_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("read-only folder") << u"read-only"_s;
    // A file where the folder should be: no user, root included, can write there.
    QTest::newRow("folder is a file") << u"blocked"_s;
}

void SettingsTest::unwritableFileSaysSoOnceAndKeepsWorking()
{
    QFETCH(QString, how);
    const QString folder = m_home->filePath(Settings::organization);
    if (how == u"blocked") {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        write("[General]\nclientID=kept\n");
        if (!makeReadOnly(folder))
            QSKIP("this process cannot make a folder read-only (root without a mount namespace)");
    }

    // Nothing is said at start: reading works, or gives the defaults.
    TinyMode mode;
    QVERIFY(!mode.tiny());
    QCOMPARE(Settings::store().value(u"clientID"_s).toString(), how == u"blocked" ? QString() : u"kept"_s);

    // The first change that cannot be saved says so in one line; the change holds for this run.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(
            u"^Quillo: cannot write .*Quillo\\.conf - changed settings last until Quillo quits\\.$"_s));
    mode.setTiny(true);
    QVERIFY(mode.tiny());
    QTest::failOnWarning(QRegularExpression(u"cannot write"_s));
    QVERIFY(!Settings::save(App::frameKey, QRect(5, 5, 370, 460)));
    mode.setTiny(false);
    QVERIFY(!mode.tiny());
    QVERIFY(!QFile::exists(folder + u"/Quillo.conf.lock"_s));
}

int main(int argc, char **argv)
{
    // Only while the process has one thread can it take a mount namespace of its own; mounts made
    // there stay private to it.
    const bool mountable = geteuid() == 0 && unshare(CLONE_NEWNS) == 0
        && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QCoreApplication app(argc, argv);
    SettingsTest test(mountable);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
