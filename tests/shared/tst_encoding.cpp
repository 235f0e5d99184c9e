/*
 * Checks which characters encoded() keeps and which it turns into percent-encoded UTF-8 bytes.
 * Letters, combining marks and numbers stay, also outside ASCII; punctuation, symbols, spaces and
 * control characters are encoded.
 */
#include "shared/Encoding.h"

#include <QTest>

class EncodingTest : public QObject
{
    Q_OBJECT

private slots:
    void encodes_data();
    void encodes();
};

void EncodingTest::encodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ascii letters and digits") << u"abcXYZ019"_qs << u"abcXYZ019"_qs;
    QTest::newRow("space and hyphen") << u"a b-c"_qs << u"a%20b%2Dc"_qs;
    QTest::newRow("every unreserved URL character too") << u"._~"_qs << u"%2E%5F%7E"_qs;
    QTest::newRow("form delimiters") << u"&=+?/#%"_qs << u"%26%3D%2B%3F%2F%23%25"_qs;
    QTest::newRow("letters of other scripts") << u"Ωmégaß日本語"_qs << u"Ωmégaß日本語"_qs;
    QTest::newRow("combining mark stays") << u"e\u0301"_qs << u"e\u0301"_qs;
    QTest::newRow("digits of other scripts and number forms") << u"٣²Ⅻ"_qs << u"٣²Ⅻ"_qs;
    // Each byte gets its own escape: « is U+00AB, which is C2 AB in UTF-8, hence %C2%AB.
    QTest::newRow("punctuation outside ASCII") << u"«»"_qs << u"%C2%AB%C2%BB"_qs;
    QTest::newRow("emoji outside the BMP") << u"a😀"_qs << u"a%F0%9F%98%80"_qs;
    // This letter takes two UTF-16 units, and neither is a letter by itself, so the pair must be
    // classified as one code point.
    QTest::newRow("letter outside the BMP") << u"𝐀"_qs << u"𝐀"_qs;
    QTest::newRow("control and NUL") << QString(QChar(0)) + u"\n"_qs << u"%00%0A"_qs;
    // A lone surrogate has no UTF-8 form, so the whole result is empty, including the valid "ab".
    QTest::newRow("unpaired high surrogate") << u"ab"_qs + QChar(0xD83D) << QString();
    QTest::newRow("unpaired low surrogate") << QChar(0xDE00) + u"ab"_qs << QString();
    QTest::newRow("reversed pair") << QString(QChar(0xDE00)) + QChar(0xD83D) << QString();
}

void EncodingTest::encodes()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(encoded(text), expected);
}

QTEST_APPLESS_MAIN(EncodingTest)
#include "tst_encoding.moc"
