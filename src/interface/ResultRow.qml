import QtQuick
import QtQuick.Controls.Basic
import Quillo

// One found song; a click plays it in Spotify.
Button {
    id: row

    // One entry of Search.results: id, name, uri, artists (names), images (URLs).
    required property var song
    property color accent
    property color secondary

    readonly property var images: song.images || []
    readonly property string help: qsTr("Play ") + song.name

    padding: 7
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    background: Item {
        FocusRing {
            control: row
            inset: 1
            radius: 8
        }
    }

    contentItem: Row {
        spacing: 10

        Cover {
            objectName: "resultCover"
            width: 40
            height: 40
            anchors.verticalCenter: parent.verticalCenter
            url: row.images.length > 0 ? row.images[row.images.length - 1] : ""
        }
        Column {
            width: row.availableWidth - 40 - playSymbol.width - 2 * parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Caption {
                objectName: "resultName"
                width: parent.width
                text: row.song.name
                font.pixelSize: 12
                font.weight: Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Caption {
                objectName: "resultArtists"
                width: parent.width
                text: (row.song.artists || []).join(", ")
                font.pixelSize: 11
                color: row.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Symbol {
            id: playSymbol
            anchors.verticalCenter: parent.verticalCenter
            symbol: "play-circle-fill"
            size: 16
            color: row.accent
        }
    }

    // Made while the pointer rests on the row: a song's name is the service's text.
    Loader {
        objectName: "resultTip"
        anchors.fill: parent
        active: row.hovered
        sourceComponent: HelpTip {
            visible: true
            text: row.help
        }
    }
    Accessible.name: help
    Accessible.onPressAction: if (enabled) clicked()
}
