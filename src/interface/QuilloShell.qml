import QtQuick
import QtQuick.Shapes
import QtQuick.Controls.Basic
import Quillo

// The whole panel: the album gradient, the full player (always there, hidden while folded) and,
// in tiny mode, the bar it folds to. The panel's size, the bar's or the full player's own height,
// is asked of the host.
Item {
    id: shell

    required property Player player
    required property Search search
    required property PanelHost host

    readonly property color gradientEnd: Qt.rgba(0.055, 0.065, 0.065, 1)
    readonly property color edge: Qt.rgba(1, 1, 1, 0.1)
    readonly property real colourDuration: 350

    property int focusRequest: 0

    readonly property alias tinyMode: tinyMode
    readonly property bool collapsed: tinyMode.collapsed
    readonly property size size: collapsed ? Design.barSize : Qt.size(Design.panelSize.width, view.contentHeight)
    property size requestedSize: Qt.size(0, 0)

    // The swatch's colours, eased over 0.35 s unless the desktop asks for less motion.
    property color background: theme.background
    property color accent: theme.accent
    Behavior on background {
        enabled: !motion.reduced
        ColorAnimation {
            duration: shell.colourDuration
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }
    Behavior on accent {
        enabled: !motion.reduced
        ColorAnimation {
            duration: shell.colourDuration
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    // Dark whatever the desktop's theme is.
    palette.window: gradientEnd
    palette.windowText: "white"
    palette.text: "white"
    palette.buttonText: "white"
    palette.brightText: "white"
    palette.button: Qt.rgba(1, 1, 1, 0.12)
    palette.base: Qt.rgba(0, 0, 0, 0.25)
    palette.alternateBase: Qt.rgba(1, 1, 1, 0.05)
    palette.light: Qt.rgba(1, 1, 1, 0.2)
    palette.midlight: Qt.rgba(1, 1, 1, 0.15)
    palette.mid: Qt.rgba(1, 1, 1, 0.25)
    palette.dark: Qt.rgba(1, 1, 1, 0.3)
    palette.shadow: "black"
    // The focus ring and selections: the album's accent, pale and bright whatever the album, so a
    // ring reads on the dark gradient and black reads on a selection.
    palette.highlight: accent
    palette.highlightedText: "black"
    palette.placeholderText: Qt.rgba(1, 1, 1, 0.4)
    palette.toolTipBase: "#2b2f2f"
    palette.toolTipText: "white"

    function applySize() {
        if (size.width === requestedSize.width && size.height === requestedSize.height)
            return;
        requestedSize = size;
        host.resize(size);
    }
    // Once the bindings of this turn have settled, so one change asks for one size.
    onSizeChanged: Qt.callLater(applySize)
    Component.onCompleted: applySize()

    AlbumTheme {
        id: theme
        objectName: "theme"
    }
    ThemeTask {
        theme: theme
        artwork: shell.player.artwork
    }
    ReducedMotion {
        id: motion
        objectName: "reducedMotion"
    }
    TinyMode {
        id: tinyMode
        objectName: "tinyMode"
        host: shell.host
    }

    Connections {
        target: shell.host
        function onSearchFocusRequested() {
            tinyMode.unfoldForSearch();
            shell.focusRequest += 1;
        }
        function onPointerPressed() {
            tinyMode.suspendUntilExit();
        }
    }

    Item {
        id: panel
        objectName: "panel"
        width: shell.size.width
        height: shell.size.height
        // The host resizes the window a moment later keeping its top-right corner; pinned there,
        // the content does not jump in between.
        anchors.top: parent.top
        anchors.right: parent.right
        clip: true

        readonly property real radius: shell.collapsed ? Design.barRadius : Design.panelRadius

        // A rounded rectangle as an SVG path, for the fill and the edge.
        function rounded(x, y, w, h, r) {
            return "M" + (x + r) + "," + y + " H" + (x + w - r) + " A" + r + "," + r + " 0 0 1 " + (x + w) + ","
                    + (y + r) + " V" + (y + h - r) + " A" + r + "," + r + " 0 0 1 " + (x + w - r) + "," + (y + h)
                    + " H" + (x + r) + " A" + r + "," + r + " 0 0 1 " + x + "," + (y + h - r) + " V" + (y + r)
                    + " A" + r + "," + r + " 0 0 1 " + (x + r) + "," + y + " Z";
        }

        Shape {
            anchors.fill: parent
            ShapePath {
                strokeColor: "transparent"
                fillGradient: LinearGradient {
                    x1: 0
                    y1: 0
                    x2: panel.width
                    y2: panel.height
                    GradientStop {
                        position: 0
                        color: shell.background
                    }
                    GradientStop {
                        position: 1
                        color: shell.gradientEnd
                    }
                }
                PathSvg {
                    path: panel.rounded(0, 0, panel.width, panel.height, panel.radius)
                }
            }
        }

        QuilloView {
            id: view
            objectName: "quilloView"
            width: Design.panelSize.width
            height: view.contentHeight
            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
            player: shell.player
            search: shell.search
            accent: shell.accent
            isPresented: !shell.collapsed
            focusRequest: shell.focusRequest
            host: shell.host
            shortcut: shell.host.shortcut
            // Kept while folded, so what the user typed or opened survives.
            visible: !shell.collapsed
            enabled: !shell.collapsed

            onHideRequested: shell.host.hide()
            onPinRequested: pinned => shell.host.pin(pinned)
            onCompactRequested: tinyMode.compact()
            onInteraction: busy => tinyMode.interacting = busy
        }

        Loader {
            active: shell.collapsed
            anchors.centerIn: parent
            sourceComponent: TinyBar {
                objectName: "tinyBar"
                player: shell.player
                tinyMode: shell.tinyMode
                accent: shell.accent
            }
        }

        // The edge, drawn along the inside of the outline.
        Shape {
            anchors.fill: parent
            ShapePath {
                fillColor: "transparent"
                strokeColor: shell.edge
                strokeWidth: 1
                PathSvg {
                    path: panel.rounded(0.5, 0.5, panel.width - 1, panel.height - 1, panel.radius - 0.5)
                }
            }
        }
    }
}
