/*
 * Turns a PlayerStatus into one line of text for a failed comparison.
 */
#pragma once

#include "playback/PlayerStatus.h"

#include <QTest>

// Lets QCOMPARE show both statuses whole when they differ.
inline char *toString(const PlayerStatus &s)
{
    // Seventeen significant digits tell any two different doubles apart, so unequal numbers never
    // print alike.
    return QTest::toString(QStringLiteral("{title %1, artist %2, artwork %3, playing %4, position %5, "
                                          "duration %6, volume %7}")
            .arg(s.title, s.artist, s.artwork)
            .arg(s.playing)
            .arg(s.position, 0, 'g', 17)
            .arg(s.duration, 0, 'g', 17)
            .arg(s.volume, 0, 'g', 17));
}
