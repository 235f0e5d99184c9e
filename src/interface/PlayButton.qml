import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl

// Play/pause: the symbol in black on a circle of the album's accent colour.
Button {
    id: button

    property bool playing
    property color accent
    property real diameter: 52
    property real symbolSize: 20

    implicitWidth: diameter
    implicitHeight: diameter
    padding: 0
    focusPolicy: Qt.TabFocus
    display: AbstractButton.IconOnly
    icon.source: playing ? "icons/pause-fill.svg" : "icons/play-fill.svg"
    icon.color: "black"

    contentItem: Item {
        IconImage {
            anchors.centerIn: parent
            source: button.icon.source
            color: button.icon.color
            sourceSize: Qt.size(button.symbolSize, button.symbolSize)
        }
    }
    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: button.accent
            opacity: button.enabled ? (button.pressed ? 0.75 : 1) : 0.4
        }
        FocusRing {
            control: button
            inset: -4
            radius: width / 2
        }
    }

    Accessible.name: playing ? qsTr("Pause") : qsTr("Play")
    Accessible.onPressAction: if (enabled) clicked()
}
