import QtQuick
import QtQuick.Controls.Basic
import Quillo

// The folded panel: the artwork and title to drag it by, a button that keeps the full player
// open, and play/pause.
Item {
    id: bar

    required property Player player
    required property TinyMode tinyMode
    property color accent

    // Pointer travel before a press on the handle becomes a drag.
    readonly property real dragDistance: 3
    readonly property string dragHelp: qsTr("Drag artwork or title to move Quillo")

    implicitWidth: Design.barSize.width
    implicitHeight: row.implicitHeight

    Row {
        id: row
        x: 14
        width: bar.implicitWidth - 2 * x
        spacing: 11
        anchors.verticalCenter: parent.verticalCenter

        Item {
            id: handle
            objectName: "dragHandle"
            width: row.width - row.spacing * 2 - keepOpen.width - play.width
            height: Math.max(cover.height, texts.implicitHeight)
            Accessible.role: Accessible.Grouping
            Accessible.name: bar.dragHelp

            Cover {
                id: cover
                width: 48
                height: 48
                anchors.verticalCenter: parent.verticalCenter
                url: bar.player.artwork
            }

            Column {
                id: texts
                anchors.left: cover.right
                anchors.leftMargin: 11
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                OutsideText {
                    objectName: "tinyTitle"
                    width: parent.width
                    content: bar.player.title
                    tip: false
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                OutsideText {
                    objectName: "tinyArtist"
                    width: parent.width
                    content: bar.player.artist === "" ? qsTr("Drag to move") : bar.player.artist
                    tip: false
                    font.pixelSize: 11
                    color: Design.secondary
                }
            }

            MouseArea {
                id: dragArea
                objectName: "dragArea"
                anchors.fill: parent
                hoverEnabled: true

                property point pressedAt
                property bool dragging: false

                function finish() {
                    if (dragging)
                        bar.tinyMode.dragEnd();
                    dragging = false;
                }

                // Global coordinates: the window moves under the pointer while it drags.
                onPressed: mouse => pressedAt = mapToGlobal(mouse.x, mouse.y)
                onPositionChanged: mouse => {
                    if (!pressed)
                        return;
                    const at = mapToGlobal(mouse.x, mouse.y);
                    if (!dragging && Math.hypot(at.x - pressedAt.x, at.y - pressedAt.y) < bar.dragDistance)
                        return;
                    dragging = true;
                    bar.tinyMode.dragStep();
                }
                onReleased: finish()
                onCanceled: finish()

                ToolTip.visible: containsMouse && !pressed
                ToolTip.text: bar.dragHelp
                ToolTip.delay: 700
            }
        }

        IconButton {
            id: keepOpen
            objectName: "keepOpenButton"
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 22
            symbol: "arrow-up-left-and-arrow-down-right"
            symbolSize: 13
            help: qsTr("Keep full player open")
            onClicked: bar.tinyMode.tiny = false
        }

        PlayButton {
            id: play
            objectName: "tinyPlayButton"
            anchors.verticalCenter: parent.verticalCenter
            diameter: 36
            symbolSize: 14
            accent: bar.accent
            playing: bar.player.playing
            onClicked: {
                if (bar.player.available)
                    bar.player.playPause();
                else
                    Desktop.openURL(ViewRules.spotifyLink);
            }
        }
    }
}
