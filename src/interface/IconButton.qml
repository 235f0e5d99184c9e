import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl

// A symbol button: the whole square is the click target, the help text is both its tooltip and
// its accessible name, and the symbol takes the colour and size its surroundings give it.
Button {
    id: button

    // File name of the symbol under icons/, without ".svg".
    property string symbol
    property string help
    property real symbolSize: 14
    property color tint: palette.buttonText

    implicitWidth: 30
    implicitHeight: 30
    padding: 0
    flat: true
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    display: AbstractButton.IconOnly
    icon.source: symbol === "" ? "" : "icons/" + symbol + ".svg"
    icon.color: tint

    contentItem: Item {
        IconImage {
            anchors.centerIn: parent
            source: button.icon.source
            color: button.icon.color
            sourceSize: Qt.size(button.symbolSize, button.symbolSize)
            opacity: button.enabled ? (button.pressed ? 0.6 : 1) : 0.35
        }
    }
    background: Item {
        FocusRing {
            control: button
            inset: 1
            radius: 8
        }
    }

    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 700

    Accessible.name: help
    // A screen reader's Press reaches a disabled button too.
    Accessible.onPressAction: if (enabled) clicked()
}
