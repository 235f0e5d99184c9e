import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quillo

// Connecting Quillo to the user's own Spotify developer app, step by step.
Column {
    id: settings

    required property Account account
    property color accent

    readonly property string dashboard: "https://developer.spotify.com/dashboard"
    readonly property bool locked: account.connected || account.authorizing

    spacing: 10

    RowLayout {
        width: parent.width
        Caption {
            text: qsTr("Search inside Quillo")
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Item {
            Layout.fillWidth: true
        }
        Symbol {
            objectName: "connectedMark"
            visible: settings.account.connected
            symbol: "checkmark-circle-fill"
            size: 14
            color: settings.accent
            // The one sign of a connection, so a screen reader says it too.
            Accessible.ignored: false
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Connected")
        }
    }

    Caption {
        width: parent.width
        wrapMode: Text.WordWrap
        color: Design.secondary
        text: qsTr("Connect your own Spotify developer app once. Spotify currently requires Premium for development apps.")
    }

    PanelButton {
        objectName: "dashboardButton"
        text: qsTr("1. Open Spotify developer dashboard")
        onClicked: Desktop.openURL(settings.dashboard)
    }

    Caption {
        text: qsTr("2. Add this Redirect URI to the app:")
    }

    TextEdit {
        objectName: "redirectText"
        text: settings.account.redirect
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        color: palette.text
        selectionColor: palette.highlight
        selectedTextColor: palette.highlightedText
        font.family: "monospace"
        font.pixelSize: 10
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    RowLayout {
        width: parent.width
        TextField {
            objectName: "clientIDField"
            Layout.fillWidth: true
            implicitHeight: 24
            padding: 4
            leftPadding: 7
            font.pixelSize: 11
            placeholderText: qsTr("3. Paste Client ID")
            text: settings.account.clientID
            enabled: !settings.locked
            onTextEdited: settings.account.clientID = text
            background: Rectangle {
                radius: 5
                color: Qt.rgba(0, 0, 0, 0.25)
                border.color: parent.activeFocus ? settings.accent : Qt.rgba(1, 1, 1, 0.2)
                opacity: parent.enabled ? 1 : 0.5
            }
            Accessible.name: placeholderText
        }
        PanelButton {
            objectName: "copyURIButton"
            text: qsTr("Copy URI")
            onClicked: Desktop.copy(settings.account.redirect)
        }
    }

    RowLayout {
        PanelButton {
            objectName: "connectButton"
            text: settings.account.authorizing ? qsTr("Waiting…") : qsTr("Connect Spotify")
            enabled: !settings.locked
            onClicked: settings.account.connect()
        }
        PanelButton {
            objectName: "disconnectButton"
            visible: settings.locked
            text: qsTr("Disconnect")
            onClicked: settings.account.disconnect()
        }
    }
}
