/*
 * Walks the text by code point, joining surrogate pairs, and copies or percent-encodes each one by
 * its Unicode category.
 */
#include "Encoding.h"

#include <QChar>

namespace {

bool passesUnchanged(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    // Punctuation, symbols and spaces end here, so even "-", "_" and "." are escaped, unlike in
    // usual URL encoding.
    default:
        return false;
    }
}

} // namespace

QString encoded(const QString &text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t codePoint = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(unit, text.at(i + 1));
            // Skips the low half just consumed; the next round would take it for unpaired and give
            // up.
            ++i;
        } else if (unit.isSurrogate()) {
            return {};
        }
        if (passesUnchanged(codePoint)) {
            out.append(QString::fromUcs4(&codePoint, 1));
            continue;
        }
        for (const char byte : QString::fromUcs4(&codePoint, 1).toUtf8()) {
            const auto b = static_cast<unsigned char>(byte);
            // High four bits first: a space gives %20, and "€", three bytes in UTF-8, gives
            // %E2%82%AC.
            out.append(u'%').append(QLatin1Char(hex[b >> 4])).append(QLatin1Char(hex[b & 0xF]));
        }
    }
    return out;
}
