/*
 * Stateless helpers that turn numbers and texts into what the views show or ask for.
 */
#include "ViewRules.h"

#include "shared/Encoding.h"

#include <QRegularExpression>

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

QString ViewRules::hideButtonHelp(const QString &shortcut)
{
    const QString keys = shortcut.trimmed();
    return keys.isEmpty() ? hideHelp : hideHelp + QStringLiteral(" · ") + keys;
}

QString ViewRules::shortcutReminder(const QString &shortcut)
{
    const QString keys = shortcut.trimmed();
    if (keys.isEmpty())
        return bindToggleHint;
    // "Alt+Space" reads "ALT SPACE"; a "+" that is itself the key stays.
    QString spaced = keys.toUpper();
    // The lookahead needs a character after the "+", so "CTRL++" becomes "CTRL +" and keeps its
    // last one.
    spaced.replace(QRegularExpression(QStringLiteral("\\+(?=.)")), QStringLiteral(" "));
    return spaced + QStringLiteral("  show / hide");
}

double ViewRules::panelHeight(bool settings, int results)
{
    if (settings)
        return settingsHeight;
    // Only an empty result list gets the plain height; one result already takes the full results
    // height.
    return results == 0 ? plainHeight : resultsHeight;
}
