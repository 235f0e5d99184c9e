import QtQuick
import Quillo

// The found songs, scrolled inside a fixed height; a click on one asks for it to play.
ListView {
    id: list

    property color accent

    signal songChosen(string uri)

    clip: true
    spacing: 4
    boundsBehavior: Flickable.StopAtBounds
    delegate: ResultRow {
        objectName: "resultRow"
        width: list.width
        accent: list.accent
        onClicked: list.songChosen(uri)
    }
}
