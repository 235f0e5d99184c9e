import QtQuick

// A line of text that screen readers read as it stands.
Text {
    color: palette.windowText
    font.pixelSize: 10
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
