import QtQuick
import QtQuick.Controls.Basic

// A slim slider: a rounded track whose part up to the handle is tinted. Every change by the user
// reports moved(): by the pointer, the keyboard, or a screen reader.
Slider {
    id: slider

    property color fill: "gray"
    // The model's value, which the slider shows while the user is not changing it.
    property real current
    // A screen reader reads the range under these names.
    readonly property real minimumValue: from
    readonly property real maximumValue: to

    value: current
    // A screen reader sets the value or steps it without moved(), which the pointer and the
    // keyboard give at once; a value that is still not the model's a moment later came from one.
    onValueChanged: {
        if (!pressed)
            Qt.callLater(settle);
    }
    function settle() {
        const shown = Math.min(Math.max(current, from), to);
        if (!pressed && Math.abs(value - shown) > 1e-9)
            moved();
    }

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
        border.width: 0.5

        FocusRing {
            control: slider
            inset: -4
            radius: width / 2
        }
    }
}
