import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quillo

// The reminder of the keys that show and hide the panel, and Quit.
RowLayout {
    id: footer

    // The keys that show and hide the panel; empty when none reaches Quillo.
    property string shortcut

    signal quitRequested

    Caption {
        objectName: "shortcutReminder"
        text: ViewRules.shortcutReminder(footer.shortcut)
        font.pixelSize: 9
        font.weight: Font.Medium
        color: Design.secondary
    }
    Item {
        Layout.fillWidth: true
    }
    Button {
        id: quit
        objectName: "quitButton"
        flat: true
        padding: 0
        text: qsTr("Quit")
        font.pixelSize: 9
        font.weight: Font.Medium
        background: Item {
            FocusRing {
                control: quit
                inset: -3
                radius: 4
            }
        }
        contentItem: Text {
            text: quit.text
            font: quit.font
            textFormat: Text.PlainText
            color: quit.pressed ? palette.windowText : Design.secondary
        }
        Accessible.name: text
        Accessible.onPressAction: if (enabled) clicked()
        onClicked: footer.quitRequested()
    }
}
