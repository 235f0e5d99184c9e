#pragma once

#include <QString>

// An error whose description is exactly the line the user is shown.
struct Problem {
    QString domain;
    int code = 0;
    QString description;

    friend bool operator==(const Problem &, const Problem &) = default;
};

inline Problem problem(const QString &text)
{
    return Problem{QStringLiteral("Quillo"), 1, text};
}
