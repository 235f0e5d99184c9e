import QtQuick

// A line of text that screen readers read as it stands. Shown as plain text, so markup in a
// title or a message from outside is drawn as the characters it is, and never fetches anything;
// leading-aligned for the panel's layout direction whatever the text's own direction.
Text {
    color: palette.windowText
    font.pixelSize: 10
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignLeft
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
