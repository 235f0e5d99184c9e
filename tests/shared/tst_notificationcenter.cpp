/*
 * Checks the process-wide center that passes notifications by name. A post calls the observers of
 * that name before it returns and hands them the object posted, or null. An observer lasts as long
 * as the context object it was registered with.
 */
#include "shared/NotificationCenter.h"

#include <QTest>

using namespace Qt::StringLiterals;

class NotificationCenterTest : public QObject
{
    Q_OBJECT

private slots:
    void namesAreFixed();
    void deliversSynchronouslyToObserversOfTheName();
    void stopsDeliveringWhenTheObserverIsGone();
};

void NotificationCenterTest::namesAreFixed()
{
    QCOMPARE(NotificationCenter::pointerDown, u"QuilloPointerDown"_s);
    QCOMPARE(NotificationCenter::clearFocus, u"QuilloClearFocus"_s);
    QCOMPARE(NotificationCenter::focusSearch, u"FocusSearch"_s);
}

void NotificationCenterTest::deliversSynchronouslyToObserversOfTheName()
{
    auto &center = NotificationCenter::instance();
    QObject context;
    QObject panel;
    QList<QObject *> pointerDowns;
    int focusSearches = 0;
    center.observe(NotificationCenter::pointerDown, &context, [&](QObject *o) { pointerDowns.append(o); });
    center.observe(NotificationCenter::focusSearch, &context, [&](QObject *o) {
        // A failed QCOMPARE leaves only this lambda, before the count goes up, so the count check
        // further down fails as well.
        QCOMPARE(o, nullptr);
        ++focusSearches;
    });

    center.post(NotificationCenter::pointerDown, &panel);
    // No event loop runs between the post and this check, so a queued delivery would fail here.
    QCOMPARE(pointerDowns, QList<QObject *>{&panel});
    QCOMPARE(focusSearches, 0);

    center.post(NotificationCenter::focusSearch);
    // Nothing here observes this name, so neither count may change.
    center.post(NotificationCenter::clearFocus, &panel);
    QCOMPARE(focusSearches, 1);
    QCOMPARE(pointerDowns.size(), 1);
}

void NotificationCenterTest::stopsDeliveringWhenTheObserverIsGone()
{
    // The counter outlives the context, so a call that came after the context went would still be
    // counted.
    int calls = 0;
    {
        QObject context;
        NotificationCenter::instance().observe(
            NotificationCenter::clearFocus, &context, [&](QObject *) { ++calls; });
        NotificationCenter::instance().post(NotificationCenter::clearFocus);
    }
    NotificationCenter::instance().post(NotificationCenter::clearFocus);
    QCOMPARE(calls, 1);
}

QTEST_GUILESS_MAIN(NotificationCenterTest)
#include "tst_notificationcenter.moc"
