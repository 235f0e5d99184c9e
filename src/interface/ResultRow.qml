import QtQuick
import QtQuick.Controls.Basic
import Quillo

// One found song; a click plays it in Spotify.
Button {
    id: row

    // One found song, by the roles of the search's song list.
    required property string name
    required property string artists
    required property string image
    required property string uri
    property color accent

    readonly property string help: qsTr("Play ") + ViewRules.shortened(name)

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
            url: row.image
        }
        Column {
            width: row.availableWidth - 40 - playSymbol.width - 2 * parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            OutsideText {
                objectName: "resultName"
                width: parent.width
                content: row.name
                tip: false
                font.pixelSize: 12
                font.weight: Font.Medium
            }
            OutsideText {
                objectName: "resultArtists"
                width: parent.width
                content: row.artists
                tip: false
                font.pixelSize: 11
                color: Design.secondary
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
