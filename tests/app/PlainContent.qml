import QtQuick
import Quillo

// Plain content for the window tests, so that what they measure is the panel and not the
// interface: it fills the window and shows the title, what plays and the error line.
Rectangle {
    id: root

    required property Player player
    required property Search search
    required property PanelHost host

    objectName: "plainContent"
    // What the window told the content through its host, in order.
    property list<string> heard

    Connections {
        target: root.host
        function onSearchFocusRequested() {
            root.heard.push("searchFocusRequested");
        }
        function onPointerPressed() {
            root.heard.push("pointerPressed");
        }
        function onKeyboardReleased() {
            root.heard.push("keyboardReleased");
        }
    }

    radius: 18
    gradient: Gradient {
        orientation: Gradient.Vertical
        GradientStop { position: 0; color: "#1f3a2e" }
        GradientStop { position: 1; color: "#0e1010" }
    }
    border.color: Qt.rgba(1, 1, 1, 0.1)
    Accessible.role: Accessible.Pane
    Accessible.name: heading.text

    Column {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 8

        Text {
            id: heading
            objectName: "heading"
            text: "Spotify Quillo"
            color: "white"
            font.pixelSize: 17
            font.weight: Font.DemiBold
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "title"
            width: parent.width
            text: root.player.title
            color: Qt.rgba(1, 1, 1, 0.75)
            font.pixelSize: 13
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "error"
            width: parent.width
            text: root.player.error
            color: "orange"
            font.pixelSize: 11
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
