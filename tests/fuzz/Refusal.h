#pragma once

#include "websearch/Constants.h"

#include <QRegularExpression>

// Whether a refusal of a reply names only a field path (fixed names and list indices) and what is
// wrong with it: a reply can carry a token, so no value of it may reach the line the user sees.
inline bool namesOnlyFields(const QString &description)
{
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(QRegularExpression::escape(
        WebSearchTexts::unreadableReply(QStringLiteral("\1"), QStringLiteral("\2")))
            .replace(QStringLiteral("\\\1"),
                QStringLiteral("(the reply|[a-z_]+(\\[\\d+\\])?(\\.[a-z_]+(\\[\\d+\\])?)*)"))
            .replace(QStringLiteral("\\\2"),
                QStringLiteral(
                    "is (missing|not text|not an object|not a list|not a whole number|not JSON)"))));
    return shape.match(description).hasMatch();
}
