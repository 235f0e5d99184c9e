import QtQuick
import QtQuick.Controls.impl

// A symbol drawn in one colour, for decoration beside texts and controls.
IconImage {
    property string symbol
    property real size: 14

    source: "icons/" + symbol + ".svg"
    sourceSize: Qt.size(size, size)
    Accessible.ignored: true
}
