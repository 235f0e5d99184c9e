import QtQuick
import Quillo

// What plays: the artwork beside whether it plays, the title and the artist.
Row {
    id: nowPlaying

    property string artwork
    property string title
    property string artist
    property bool playing
    property color accent

    readonly property real coverSize: 76

    spacing: 14

    Cover {
        objectName: "nowPlayingCover"
        width: nowPlaying.coverSize
        height: nowPlaying.coverSize
        anchors.verticalCenter: parent.verticalCenter
        url: nowPlaying.artwork
    }
    Column {
        width: parent.width - nowPlaying.coverSize - parent.spacing
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        Caption {
            objectName: "stateLabel"
            text: nowPlaying.playing ? qsTr("NOW PLAYING") : qsTr("SPOTIFY")
            font.pixelSize: 9
            font.weight: Font.DemiBold
            font.letterSpacing: 1.6
            color: nowPlaying.accent
        }
        OutsideText {
            objectName: "title"
            width: parent.width
            content: nowPlaying.title
            lines: 2
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        OutsideText {
            objectName: "artist"
            width: parent.width
            content: nowPlaying.artist
            font.pixelSize: 12
            color: Design.secondary
        }
    }
}
