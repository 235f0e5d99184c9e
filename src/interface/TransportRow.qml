import QtQuick
import Quillo

// Shuffle, previous, play/pause, next and repeat, centred on the play button's line.
Row {
    id: transport

    property bool playing
    property bool offersShuffle: true
    property bool offersRepeat: true
    property color accent

    signal shuffleClicked
    signal previousClicked
    signal playClicked
    signal nextClicked
    signal repeatClicked

    // A symbol button of the row; one that Spotify always offers keeps offered at true.
    component TransportButton: OfferedButton {
        anchors.verticalCenter: parent.verticalCenter
    }

    spacing: 25

    TransportButton {
        button.objectName: "shuffleButton"
        symbol: "shuffle"
        help: qsTr("Toggle shuffle")
        missingHelp: qsTr("Spotify does not offer shuffle")
        offered: transport.offersShuffle
        onClicked: transport.shuffleClicked()
    }
    TransportButton {
        button.objectName: "previousButton"
        symbol: "backward-end-fill"
        help: qsTr("Previous song")
        onClicked: transport.previousClicked()
    }
    PlayButton {
        objectName: "playButton"
        anchors.verticalCenter: parent.verticalCenter
        accent: transport.accent
        playing: transport.playing
        onClicked: transport.playClicked()
    }
    TransportButton {
        button.objectName: "nextButton"
        symbol: "forward-end-fill"
        help: qsTr("Next song")
        onClicked: transport.nextClicked()
    }
    TransportButton {
        button.objectName: "repeatButton"
        symbol: "repeat"
        help: qsTr("Toggle repeat")
        missingHelp: qsTr("Spotify does not offer repeat")
        offered: transport.offersRepeat
        onClicked: transport.repeatClicked()
    }
}
