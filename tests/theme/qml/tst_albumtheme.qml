import QtQuick
import QtTest
import Quillo

// The theme as the panel's views will bind to it.
TestCase {
    name: "AlbumThemeInQml"

    AlbumTheme {
        id: theme
    }

    Rectangle {
        id: tinted
        color: theme.background
        border.color: theme.swatch.accent
    }

    function test_startsAtTheFallbackColours() {
        compare(theme.swatch.hue, 0.4);
        compare(theme.swatch.saturation, 0.45);
        verify(Qt.colorEqual(theme.accent, Qt.hsva(0.4, 0.27, 0.96, 1)), theme.accent.toString());
        verify(Qt.colorEqual(theme.background, Qt.hsva(0.4, 0.45, 0.23, 1)), theme.background.toString());
        verify(Qt.colorEqual(theme.swatch.accent, theme.accent));
        verify(Qt.colorEqual(theme.swatch.background, theme.background));
        verify(Qt.colorEqual(tinted.color, theme.background));
        verify(Qt.colorEqual(tinted.border.color, theme.accent));
    }
}
