import QtQuick
import Quillo

// A text from outside (Spotify's or the service's): at most `lines` lines, elided, so that no
// text can change the panel's size. The whole of it, cut at a length a tooltip and a screen
// reader can take, is in the tooltip while the text is elided, and in the accessible description.
Caption {
    id: outside

    // The text as it came.
    property string content
    property int lines: 1
    // Off where the pointer never rests (the folded bar unfolds under it) or where the control
    // around it has a tooltip of its own.
    property bool tip: true

    text: ViewRules.shortened(content)
    maximumLineCount: lines
    wrapMode: lines > 1 ? Text.Wrap : Text.NoWrap
    elide: Text.ElideRight
    Accessible.description: truncated ? text : ""

    HoverHandler {
        id: hover
        enabled: outside.tip && outside.truncated
    }
    // Made while the pointer rests on an elided text.
    Loader {
        objectName: "outsideTip"
        anchors.fill: parent
        active: hover.hovered
        sourceComponent: HelpTip {
            visible: true
            text: outside.text
        }
    }
}
