import QtQuick
import QtQuick.Controls.Basic

// A standard push button of the panel, in the small caption size, optionally tinted.
Button {
    id: button

    property color tint: palette.button
    property color textColor: palette.buttonText

    implicitHeight: 24
    topPadding: 4
    bottomPadding: 4
    leftPadding: 10
    rightPadding: 10
    font.pixelSize: 11
    focusPolicy: Qt.TabFocus

    contentItem: Text {
        text: button.text
        font: button.font
        color: button.textColor
        textFormat: Text.PlainText
        opacity: button.enabled ? 1 : 0.45
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: button.tint
            opacity: button.enabled ? (button.pressed ? 0.7 : 1) : 0.5
            border.color: Qt.rgba(1, 1, 1, 0.08)
        }
        FocusRing {
            control: button
            inset: -3
            radius: 9
        }
    }

    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
}
