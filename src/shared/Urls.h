#pragma once

#include <QString>

// Asks the desktop to open the text as a URL; text that is not a URL is ignored.
void openURL(const QString &text);
