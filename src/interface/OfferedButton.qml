import QtQuick
import QtQuick.Controls.Basic

// A symbol button for a switch that Spotify may lack: while it does, the button is disabled and
// its help text says so, also on hover, which a disabled button itself never gets.
Item {
    id: slot

    property alias button: button
    property bool offered: true
    property string symbol
    property string help
    property string missingHelp

    signal clicked

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    IconButton {
        id: button
        anchors.fill: parent
        symbol: slot.symbol
        symbolSize: 15
        enabled: slot.offered
        help: slot.offered ? slot.help : slot.missingHelp
        onClicked: slot.clicked()
    }

    HoverHandler {
        id: hover
        enabled: !slot.offered
    }
    ToolTip.visible: hover.hovered
    ToolTip.text: button.help
    ToolTip.delay: 700
}
