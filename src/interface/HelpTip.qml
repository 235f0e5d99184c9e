import QtQuick
import QtQuick.Controls.Basic
import Quillo

// A tooltip for a text that comes from outside: shown as plain text, like a caption.
ToolTip {
    id: tip

    // Long texts wrap within the panel's width.
    readonly property real widest: Design.panelSize.width - 40

    delay: 700
    width: Math.min(implicitWidth, widest)
    contentItem: Text {
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: tip.palette.toolTipText
    }
}
