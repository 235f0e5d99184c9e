import QtQuick
import QtQuick.Controls.Basic

// A slim slider: a rounded track whose part up to the handle is tinted. Every change by the user
// reports moved(): by the pointer, the keyboard, or a screen reader; the owner shows it through
// current until the model says otherwise. A value the user settles on is reported once by
// committed(): on release, at each key press, at each screen reader's set.
Slider {
    id: slider

    property color fill: "gray"
    // The model's value, which the slider shows while the user is not changing it.
    property real current
    // Held by the pointer: the value is the user's until the release commits it.
    readonly property bool busy: pressed

    signal committed(real value)

    onMoved: {
        if (!pressed)
            committed(value);
    }
    onPressedChanged: {
        if (!pressed)
            committed(value);
    }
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
