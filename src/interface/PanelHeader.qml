import QtQuick
import QtQuick.Layouts
import Quillo

// The panel's title row with its window buttons: keep above, fold to the tiny bar, the search
// connection's settings, hide.
RowLayout {
    id: header

    property bool pinned
    // The × button's help: "Hide", with the keys that do the same when some reach Quillo.
    property string hideHelp
    property color accent

    signal pinToggled
    signal compactRequested
    signal settingsToggled
    signal hideRequested

    spacing: 8

    Symbol {
        symbol: "waveform"
        size: 15
        color: header.accent
    }
    Caption {
        text: "QUILLO"
        font.pixelSize: 11
        font.bold: true
        font.letterSpacing: 2
    }
    Item {
        Layout.fillWidth: true
    }
    IconButton {
        objectName: "pinButton"
        symbol: header.pinned ? "pin-fill" : "pin"
        help: qsTr("Keep above other windows")
        tint: header.pinned ? header.accent : Design.secondary
        onClicked: header.pinToggled()
    }
    IconButton {
        objectName: "tinyButton"
        symbol: "compress"
        help: qsTr("Tiny player mode")
        onClicked: header.compactRequested()
    }
    IconButton {
        objectName: "settingsButton"
        symbol: "gear"
        help: qsTr("Search connection")
        onClicked: header.settingsToggled()
    }
    IconButton {
        objectName: "hideButton"
        symbol: "xmark"
        help: header.hideHelp
        onClicked: header.hideRequested()
    }
}
