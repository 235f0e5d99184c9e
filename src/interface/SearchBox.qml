import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quillo

// The search field on its rounded rectangle, with the clear button and the spinner. A click
// anywhere on the rectangle focuses the field. The field takes and leaves the keyboard only
// through setFocused(), whether the user, a focus request or the panel asks.
Rectangle {
    id: box

    // What the field shows; edits come back through edited().
    property string text
    property bool loading
    // Whether the view is shown at all; a hidden view keeps no focus and takes no request.
    property bool isPresented: true
    // Raised by one for each request to focus the field once the panel is active.
    property int focusRequest: 0
    // The window: once it gives up the keyboard, so does the field.
    required property PanelHost host

    readonly property bool focused: searchField.activeFocus
    // The user is searching: the field has the keyboard or holds a text.
    readonly property bool busy: focused || text !== ""

    signal edited(string text)
    signal accepted
    signal hideRequested

    function setFocused(focused) {
        if (focused && !searchField.activeFocus)
            searchField.forceActiveFocus();
        else if (!focused && searchField.activeFocus)
            searchField.focus = false;
    }

    height: fieldRow.implicitHeight + 20
    radius: 10
    color: Qt.rgba(1, 1, 1, 0.07)

    // Focus requests wait for the panel to be active: a window manager activates a newly shown
    // window a moment after it maps, and may first report the end of an activation from before
    // the show (mutter does when the panel comes back at once), so a request holds for a second
    // and is taken whenever the panel becomes active meanwhile. Then it is dropped, so it never
    // takes the keyboard later in a panel the user has left.
    Timer {
        id: focusTask
        objectName: "focusTask"
        interval: 1000
    }
    function takePendingFocus() {
        const window = box.Window.window;
        if (!focusTask.running || !isPresented || !window || !window.visible || !window.active
                || Qt.application.state !== Qt.ApplicationActive)
            return;
        setFocused(true);
    }
    function startFocusTask() {
        focusTask.stop();
        if (focusRequest > 0 && isPresented) {
            focusTask.start();
            // After this turn of the event loop, once the show that asked has been handled.
            Qt.callLater(takePendingFocus);
        }
    }
    Connections {
        target: box.Window.window
        enabled: focusTask.running
        function onActiveChanged() {
            box.takePendingFocus();
        }
        function onVisibleChanged() {
            if (!box.Window.window.visible)
                focusTask.stop();
        }
    }
    Connections {
        target: Qt.application
        enabled: focusTask.running
        function onStateChanged() {
            box.takePendingFocus();
        }
    }
    Connections {
        target: box.host
        function onKeyboardReleased() {
            box.setFocused(false);
        }
    }
    onFocusRequestChanged: startFocusTask()
    onIsPresentedChanged: {
        if (!isPresented) {
            focusTask.stop();
            setFocused(false);
        }
    }
    Component.onCompleted: startFocusTask()

    MouseArea {
        objectName: "searchArea"
        anchors.fill: parent
        onClicked: box.setFocused(true)
    }
    FocusRing {
        control: searchField
        shown: searchField.activeFocus
            && (searchField.focusReason === Qt.TabFocusReason || searchField.focusReason === Qt.BacktabFocusReason)
        radius: parent.radius
    }

    RowLayout {
        id: fieldRow
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 9
        Symbol {
            symbol: "magnifyingglass"
            size: 13
            color: Design.secondary
        }
        TextField {
            id: searchField
            objectName: "searchField"
            Layout.fillWidth: true
            implicitHeight: 17
            padding: 0
            font.pixelSize: 13
            placeholderText: qsTr("Find a song or artist")
            background: null
            text: box.text
            onTextChanged: {
                if (text !== box.text)
                    box.edited(text);
            }
            onAccepted: box.accepted()
            // Escape takes back what was typed, then hides the panel.
            Keys.onEscapePressed: {
                if (box.text !== "")
                    box.edited("");
                else
                    box.hideRequested();
            }
            Accessible.role: Accessible.EditableText
            Accessible.name: placeholderText
        }
        // The symbol's small place in the row, with the whole 30 x 30 square of a symbol
        // button around it as the click target.
        Item {
            visible: box.text !== ""
            implicitWidth: 17
            implicitHeight: 17
            IconButton {
                objectName: "clearButton"
                anchors.centerIn: parent
                symbol: "xmark-circle-fill"
                symbolSize: 13
                tint: Design.secondary
                help: qsTr("Clear search")
                onClicked: box.edited("")
            }
        }
        // Made with the first search, then kept.
        Loader {
            objectName: "searchSpinner"
            active: false
            visible: box.loading
            onVisibleChanged: if (visible) active = true
            sourceComponent: BusyIndicator {
                running: box.loading
                implicitWidth: 16
                implicitHeight: 16
                padding: 0
            }
        }
    }
}
