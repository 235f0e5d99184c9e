import QtQuick
import QtQuick.Controls.Basic

// A tooltip for a text that comes from outside: shown as plain text, like a caption.
ToolTip {
    id: tip

    delay: 700
    contentItem: Text {
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: tip.palette.toolTipText
    }
}
