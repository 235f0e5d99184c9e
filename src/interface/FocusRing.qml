import QtQuick

// Where the keyboard is: a ring in the panel's highlight colour (the album's accent) around a
// control reached with the keyboard, never after a click. A negative inset draws it outside the
// control, apart from a control that is filled with the accent itself. The ring itself is made
// the first time it shows: most launches never move the focus with the keyboard, and every
// control has one.
Loader {
    id: ring

    required property Item control
    property real inset: 0
    property real radius: 0
    // A control reached from the keyboard; text fields say it through their focus reason.
    property bool shown: control.visualFocus

    anchors.fill: parent
    anchors.margins: inset
    active: false
    visible: shown
    onShownChanged: if (shown) active = true

    sourceComponent: Rectangle {
        radius: ring.radius
        color: "transparent"
        border.width: 2
        border.color: ring.control.palette.highlight
        antialiasing: true
    }
}
