#include "CoverMemory.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

// A cover that shows one track after another must not keep what it showed before.
class CoverMemoryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void memoryStaysFlatOverManyTracks();
};

void CoverMemoryTest::initTestCase()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void CoverMemoryTest::memoryStaysFlatOverManyTracks()
{
    // 1500 × 1500 art, as some tracks carry: decoded whole, each would hold 9 MB.
    const QList<long> resident = CoverMemory::residentWhileShowing(1500, {5, 40});
    QCOMPARE(resident.size(), 2);
    const long grownKiB = resident[1] - resident[0];
    QVERIFY2(grownKiB < 30 * 1024, qPrintable(QStringLiteral("grew by %1 KiB over 35 tracks").arg(grownKiB)));
}

QTEST_MAIN(CoverMemoryTest)
#include "tst_covermemory.moc"
