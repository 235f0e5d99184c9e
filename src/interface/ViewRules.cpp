#include "ViewRules.h"

#include "shared/Design.h"
#include "shared/Encoding.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

QString ViewRules::time(double seconds)
{
    // Truncating first makes 0.9 a plain zero, and the negated comparison below also catches NaN.
    const double whole = std::trunc(seconds);
    // Beyond about 68 years the text would not fit an int; such a time is as meaningless as NaN.
    if (!(whole > 0) || whole > 2147483647.0)
        return QStringLiteral("0:00");
    const int total = int(whole);
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

double ViewRules::fedPosition(double position, double duration)
{
    // When either value is NaN the comparison is false and the position is passed on unchanged.
    return duration < position ? duration : position;
}

QString ViewRules::externalSearchLink(const QString &query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return QString();
    // The trimmed text is what gets encoded, so outer spaces never reach the link.
    return externalSearchPrefix + encoded(trimmed);
}

bool ViewRules::isBlank(const QString &query)
{
    return query.trimmed().isEmpty();
}

double ViewRules::panelHeight(bool settings, int results)
{
    if (settings)
        return design::settingsPanelHeight;
    return results == 0 ? design::panelSize.height() : design::resultsPanelHeight;
}

QString ViewRules::shortened(const QString &text)
{
    if (text.size() <= shownLimit)
        return text;
    // A little past the cut is enough to find the boundary of the character it falls in.
    const QString head = text.left(shownLimit + 16);
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, head);
    boundaries.setPosition(shownLimit);
    if (!boundaries.isAtBoundary())
        boundaries.toPreviousBoundary();
    return head.left(std::max<qsizetype>(boundaries.position(), 0)) + u'\u2026';
}

QString ViewRules::elided(const QString &text, const QFont &font, double width, int lines)
{
    // Before it has a width a view has no room for any of it.
    if (lines < 1 || !(width > 0))
        return QString();
    const QString flat = shortened(text).simplified();
    // A pixel to spare, so the view's own wrapping never finds the last line a hair too long.
    const double room = width - 1;
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype lastStart = 0;
    bool fits = true;
    for (int n = 0; n < lines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(room);
        lastStart = line.textStart();
        fits = line.textStart() + line.textLength() >= flat.size();
    }
    layout.endLayout();
    if (fits)
        return flat;
    const QString last = QFontMetricsF(font).elidedText(flat.mid(lastStart), Qt::ElideRight, room);
    return flat.left(lastStart) + last;
}
