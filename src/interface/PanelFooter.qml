import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quillo

// The reminder of what shows and hides the panel, and Quit.
RowLayout {
    id: footer

    // What shows and hides the panel, or what to do when nothing does; empty while not known.
    property string reminder

    signal quitRequested

    Caption {
        objectName: "shortcutReminder"
        text: footer.reminder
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
