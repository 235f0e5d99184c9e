#include "ViewRules.h"

#include "shared/Encoding.h"

#include <cmath>

QString ViewRules::time(double seconds)
{
    const double whole = std::trunc(seconds);
    // Beyond about 68 years the text would not fit an int; such a time is as meaningless as NaN.
    if (!(whole > 0) || whole > 2147483647.0)
        return QStringLiteral("0:00");
    const int total = int(whole);
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

double ViewRules::fedPosition(double position, double duration)
{
    return duration < position ? duration : position;
}

QString ViewRules::externalSearchLink(const QString &query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return QString();
    return externalSearchPrefix + encoded(trimmed);
}

bool ViewRules::isBlank(const QString &query)
{
    return query.trimmed().isEmpty();
}

double ViewRules::panelHeight(bool settings, int results)
{
    if (settings)
        return settingsHeight;
    return results == 0 ? plainHeight : resultsHeight;
}
