import QtQuick
import QtQuick.Controls.Basic

// A slim slider: a rounded track whose part up to the handle is tinted.
Slider {
    id: slider

    property color fill: "gray"

    implicitHeight: 16
    padding: 0
    focusPolicy: Qt.TabFocus

    background: Item {
        x: slider.leftPadding
        width: slider.availableWidth
        height: slider.availableHeight
        y: slider.topPadding

        Rectangle {
            width: parent.width
            height: 4
            radius: 2
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(1, 1, 1, 0.16)

            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: slider.fill
                opacity: slider.enabled ? 1 : 0.4
            }
        }
    }

    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + (slider.availableHeight - height) / 2
        width: 14
        height: 14
        radius: 7
        color: slider.enabled ? (slider.pressed ? "#d8d8d8" : "white") : "#777"
        border.color: Qt.rgba(0, 0, 0, 0.25)
        border.width: slider.activeFocus ? 2 : 0.5
    }
}
