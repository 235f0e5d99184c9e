/*
 * Feeds tables of inputs to the static functions of ViewRules and compares what comes back,
 * without an application object or a window. The rows gather at the edges: numbers that do not fit
 * an int, an unknown duration, blank queries and cuts that would fall inside a character. Each
 * test fetches its columns by name from the table its _data function builds, so names and types
 * must agree between the two.
 */
#include "interface/ViewRules.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

// The views' small rules, pinned down by value.
class ViewRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void time_data();
    void time();
    void fedPosition_data();
    void fedPosition();
    void externalSearchLink_data();
    void externalSearchLink();
    void panelHeight_data();
    void panelHeight();
    void shortened_data();
    void shortened();
};

namespace {
// Comparisons such as less-than are false for this value, so a plain range check can let it slip
// through.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
} // namespace

void ViewRulesTest::time_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << u"0:00"_s;
    // Fractions are dropped, not rounded: 59.9 must not become 1:00.
    QTest::newRow("just under a minute") << 59.9 << u"0:59"_s;
    QTest::newRow("a minute and one") << 61.0 << u"1:01"_s;
    // Minutes simply run on past 59: 3725 is 62 times 60 plus 5.
    QTest::newRow("over an hour, no hours") << 3725.0 << u"62:05"_s;
    QTest::newRow("negative") << -3.0 << u"0:00"_s;
    QTest::newRow("just below zero") << -0.5 << u"0:00"_s;
    QTest::newRow("ten seconds") << 10.99 << u"0:10"_s;
    QTest::newRow("not a number") << notANumber << u"0:00"_s;
    QTest::newRow("infinite") << infinity << u"0:00"_s;
    // A value too large for an int shows as zero instead of overflowing. The next row is the last
    // that fits: 35791394 times 60 plus 7.
    QTest::newRow("beyond an int") << 1e12 << u"0:00"_s;
    QTest::newRow("largest int") << 2147483647.0 << u"35791394:07"_s;
}

void ViewRulesTest::time()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(ViewRules::time(seconds), text);
}

void ViewRulesTest::fedPosition_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("seek");
    QTest::newRow("inside the track") << 83.0 << 345.0 << 83.0;
    QTest::newRow("beyond the duration") << 400.0 << 345.0 << 345.0;
    QTest::newRow("at the duration") << 345.0 << 345.0 << 345.0;
    QTest::newRow("resting player") << 0.0 << 1.0 << 0.0;
    // Without a known duration there is no upper bound, so the position passes unchanged.
    QTest::newRow("duration unknown") << 12.0 << notANumber << 12.0;
}

void ViewRulesTest::fedPosition()
{
    QFETCH(double, position);
    QFETCH(double, duration);
    QFETCH(double, seek);
    QCOMPARE(ViewRules::fedPosition(position, duration), seek);
}

void ViewRulesTest::externalSearchLink_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("link");
    QTest::newRow("two words") << u"daft punk"_s << u"spotify:search:daft%20punk"_s;
    QTest::newRow("trimmed") << u"  daft punk \n"_s << u"spotify:search:daft%20punk"_s;
    QTest::newRow("only spaces") << u"   "_s << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("line breaks and tabs") << u"\n\t\r"_s << QString();
    // Characters with a meaning in a link are encoded, so the slash and the ampersand stay part of
    // the query.
    QTest::newRow("punctuation") << u"AC/DC & co"_s << u"spotify:search:AC%2FDC%20%26%20co"_s;
    QTest::newRow("letters of other scripts") << u"Motörhead 東京"_s << u"spotify:search:Motörhead%20東京"_s;
}

void ViewRulesTest::externalSearchLink()
{
    QFETCH(QString, query);
    QFETCH(QString, link);
    QCOMPARE(ViewRules::externalSearchLink(query), link);
    // Both must agree on each row: a query is blank exactly when it yields no link.
    QCOMPARE(ViewRules::isBlank(query), link.isEmpty());
}

void ViewRulesTest::panelHeight_data()
{
    QTest::addColumn<bool>("settings");
    QTest::addColumn<int>("results");
    QTest::addColumn<double>("height");
    QTest::newRow("settings, no results") << true << 0 << 710.0;
    // Open settings decide the height alone; ten results give the same 710 as none.
    QTest::newRow("settings over results") << true << 10 << 710.0;
    QTest::newRow("results") << false << 3 << 688.0;
    QTest::newRow("nothing") << false << 0 << 460.0;
}

void ViewRulesTest::panelHeight()
{
    QFETCH(bool, settings);
    QFETCH(int, results);
    QFETCH(double, height);
    QCOMPARE(ViewRules::panelHeight(settings, results), height);
}

void ViewRulesTest::shortened_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // One unit short of the limit of 500, so whatever is appended decides what happens at the cut.
    const QString a499(499, u'a');
    const QString ellipsis(u'\u2026');
    QTest::newRow("short") << u"Harbour Lights"_s << u"Harbour Lights"_s;
    QTest::newRow("exactly the limit") << a499 + u'b' << a499 + u'b';
    // The ellipsis comes on top of the limit: 501 units are cut to 500, and the result is 501 long
    // again.
    QTest::newRow("one past it") << a499 + u"bc"_s << a499 + u'b' + ellipsis;
    QTest::newRow("100,000 characters") << QString(100'000, u'x') << QString(500, u'x') + ellipsis;
    // A character is never cut in two: an emoji of two UTF-16 units, a letter and its accent.
    QTest::newRow("emoji across the cut") << a499 + u"\U0001F600 and more"_s << a499 + ellipsis;
    // The letter would be unit 500 and its accent 501, so the cut moves back to 499 and drops
    // both.
    QTest::newRow("accent across the cut") << a499 + u"e\u0301 and more"_s << a499 + ellipsis;
}

void ViewRulesTest::shortened()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ViewRules::shortened(text), expected);
}

QTEST_APPLESS_MAIN(ViewRulesTest)
#include "tst_viewrules.moc"
