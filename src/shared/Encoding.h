#pragma once

#include <QString>

// Percent-encodes every character that is not a letter, mark or digit of any script, as the
// upper-case hex bytes of its UTF-8 form. Text with an unpaired surrogate gives the empty text.
QString encoded(const QString &text);
