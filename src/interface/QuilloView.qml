import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quillo

// The full player: what Spotify plays and its controls, then the Web search with its settings.
// Effects go through the player, the search, the desktop and the signals the shell listens to.
Item {
    id: view

    required property Player player
    required property Search search
    // The player notifies every poll whether or not anything changed; these pass a change on
    // only when there is one, so a poll that changes nothing re-evaluates nothing below them.
    readonly property string title: player.title
    readonly property string artist: player.artist
    readonly property string artwork: player.artwork
    readonly property bool playing: player.playing
    readonly property real duration: player.duration
    readonly property bool available: player.available
    readonly property string error: player.error
    readonly property bool offersShuffle: player.offersShuffle
    readonly property bool offersRepeat: player.offersRepeat
    // Without a connection, or while the service refuses, searching is Spotify's own.
    readonly property bool searchInSpotify: !search.connected || search.refused
    property color accent: "#66f0a6"
    property color secondary: Qt.rgba(1, 1, 1, 0.55)
    property bool isPresented: true
    property int focusRequest: 0
    // The keys that show and hide the panel; empty when none reaches Quillo.
    property string shortcut: "Alt+Space"

    // What the user is doing here; the shell keeps the panel open meanwhile.
    property string query: ""
    property bool settings: false
    property bool settingsOpened: false
    property bool pinned: true
    property real seek: 0
    property bool seeking: false
    property real volume: 50
    property bool changingVolume: false
    property bool searchFocused: false
    readonly property bool interacting: settings || searchFocused || query !== "" || seeking || changingVolume

    readonly property real margin: 20
    // What the column needs; taller than the heights asked for only while extra lines show.
    // Summed from the shown children, which are current at once, unlike the column's layout.
    readonly property real contentHeight: {
        const shown = column.visibleChildren;
        let height = 2 * margin + Math.max(0, shown.length - 1) * column.spacing;
        for (let i = 0; i < shown.length; ++i)
            height += shown[i].height;
        return Math.ceil(height);
    }
    readonly property real resultListHeight: 210
    // What one key press or a screen reader's step changes: seconds of the track, percent of
    // the volume.
    readonly property real positionStep: 5
    readonly property real volumeStep: 5

    signal hideRequested
    signal pinRequested(bool pinned)
    signal heightRequested(real height)
    signal compactRequested
    signal interaction(bool busy)

    property bool reportedInteracting: false
    onInteractingChanged: {
        if (interacting === reportedInteracting)
            return;
        reportedInteracting = interacting;
        interaction(interacting);
    }
    Component.onDestruction: interaction(false)

    function feedPosition() {
        if (!seeking)
            seek = ViewRules.fedPosition(player.position, player.duration);
    }
    function feedVolume() {
        if (!changingVolume)
            volume = player.volume;
    }
    function sendPosition() {
        player.command(player.positionCommand(seek));
    }
    function sendVolume() {
        player.command(player.volumeCommand(volume));
    }
    function externalSearch() {
        const link = ViewRules.externalSearchLink(query);
        if (link !== "")
            Desktop.openURL(link);
    }

    // Heights the shell sizes the panel to, asked for on changes only, never on first show.
    property int resultCount: 0
    function requestHeight() {
        heightRequested(ViewRules.panelHeight(settings, resultCount));
    }
    onSettingsChanged: {
        settingsOpened = settingsOpened || settings;
        requestHeight();
    }

    // Off screen the view does not follow the position: nothing would show it, and every poll
    // would lay the time texts out again. Coming back on screen catches up at once.
    readonly property bool onScreen: Window.window !== null && Window.window.visible
    onOnScreenChanged: {
        if (onScreen) {
            feedPosition();
            feedVolume();
        }
    }

    Connections {
        target: view.player
        enabled: view.onScreen
        function onPositionChanged() {
            view.feedPosition();
        }
        // The player publishes the position just before the duration of the same reading; a
        // new track's position must be judged against its own duration.
        function onDurationChanged() {
            view.feedPosition();
        }
        function onVolumeChanged() {
            view.feedVolume();
        }
    }
    Connections {
        target: view.search
        function onResultsChanged() {
            const count = view.search.results.length;
            if (count === view.resultCount)
                return;
            view.resultCount = count;
            view.requestHeight();
        }
    }
    Connections {
        target: NotificationCenter
        function onPosted(name) {
            if (name === NotificationCenter.clearFocus)
                view.searchFocused = false;
        }
    }

    SearchTask {
        objectName: "searchTask"
        search: view.search
        query: view.query
    }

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
        const window = view.Window.window;
        if (!focusTask.running || !isPresented || !window || !window.visible || !window.active
                || Qt.application.state !== Qt.ApplicationActive)
            return;
        view.searchFocused = true;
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
        target: view.Window.window
        enabled: focusTask.running
        function onActiveChanged() {
            view.takePendingFocus();
        }
        function onVisibleChanged() {
            if (!view.Window.window.visible)
                focusTask.stop();
        }
    }
    Connections {
        target: Qt.application
        enabled: focusTask.running
        function onStateChanged() {
            view.takePendingFocus();
        }
    }
    onFocusRequestChanged: startFocusTask()
    onIsPresentedChanged: {
        if (!isPresented) {
            focusTask.stop();
            searchFocused = false;
        }
    }
    onSearchFocusedChanged: {
        if (searchFocused && !searchField.activeFocus)
            searchField.forceActiveFocus();
        else if (!searchFocused && searchField.activeFocus)
            searchField.focus = false;
    }

    Component.onCompleted: {
        feedPosition();
        feedVolume();
        resultCount = search.results.length;
        startFocusTask();
    }

    Column {
        id: column
        x: view.margin
        y: view.margin
        width: view.width - 2 * view.margin
        spacing: 18

        // Header
        RowLayout {
            width: parent.width
            spacing: 8
            Symbol {
                symbol: "waveform"
                size: 15
                color: view.accent
            }
            Caption {
                text: "QUILLO"
                font.pixelSize: 11
                font.bold: true
                font.letterSpacing: 2
            }
            Item {
                Layout.fillWidth: true
            }
            IconButton {
                objectName: "pinButton"
                symbol: view.pinned ? "pin-fill" : "pin"
                help: qsTr("Keep above other windows")
                tint: view.pinned ? view.accent : view.secondary
                onClicked: {
                    view.pinned = !view.pinned;
                    view.pinRequested(view.pinned);
                }
            }
            IconButton {
                objectName: "tinyButton"
                symbol: "compress"
                help: qsTr("Tiny player mode")
                onClicked: {
                    view.searchFocused = false;
                    view.compactRequested();
                }
            }
            IconButton {
                objectName: "settingsButton"
                symbol: "gear"
                help: qsTr("Search connection")
                onClicked: view.settings = !view.settings
            }
            IconButton {
                objectName: "hideButton"
                symbol: "xmark"
                help: ViewRules.hideButtonHelp(view.shortcut)
                onClicked: view.hideRequested()
            }
        }

        // Now playing
        Row {
            width: parent.width
            spacing: 14
            Cover {
                objectName: "nowPlayingCover"
                width: 76
                height: 76
                anchors.verticalCenter: parent.verticalCenter
                url: view.artwork
            }
            Column {
                width: parent.width - 76 - parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                Caption {
                    objectName: "stateLabel"
                    text: view.playing ? qsTr("NOW PLAYING") : qsTr("SPOTIFY")
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.6
                    color: view.accent
                }
                Caption {
                    objectName: "title"
                    width: parent.width
                    text: view.title
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Caption {
                    objectName: "artist"
                    width: parent.width
                    text: view.artist
                    font.pixelSize: 12
                    color: view.secondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }

        // Position
        Column {
            width: parent.width
            spacing: 1
            PanelSlider {
                id: positionSlider
                objectName: "positionSlider"
                width: parent.width
                from: 0
                to: Math.max(view.duration, 1)
                stepSize: view.positionStep
                current: view.seek
                fill: view.accent
                enabled: view.available
                Accessible.name: qsTr("Playback position")
                onMoved: {
                    view.seek = value;
                    if (!pressed)
                        view.sendPosition();
                }
                onPressedChanged: {
                    if (pressed) {
                        view.seeking = true;
                    } else {
                        view.seeking = false;
                        view.sendPosition();
                    }
                }
            }
            Item {
                width: parent.width
                height: elapsed.implicitHeight
                Caption {
                    id: elapsed
                    objectName: "elapsedLabel"
                    text: ViewRules.time(view.seek)
                    font.family: "monospace"
                    color: view.secondary
                }
                Caption {
                    objectName: "durationLabel"
                    anchors.right: parent.right
                    text: ViewRules.time(view.duration)
                    font.family: "monospace"
                    color: view.secondary
                }
            }
        }

        // Transport
        Row {
            objectName: "transportRow"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 25
            enabled: view.available
            OfferedButton {
                button.objectName: "shuffleButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "shuffle"
                help: qsTr("Toggle shuffle")
                missingHelp: qsTr("Spotify does not offer shuffle")
                offered: view.offersShuffle
                onClicked: view.player.command("set shuffling to not shuffling")
            }
            IconButton {
                objectName: "previousButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "backward-end-fill"
                symbolSize: 15
                help: qsTr("Previous song")
                onClicked: view.player.command("previous track")
            }
            PlayButton {
                objectName: "playButton"
                anchors.verticalCenter: parent.verticalCenter
                accent: view.accent
                playing: view.playing
                onClicked: view.player.command("playpause")
            }
            IconButton {
                objectName: "nextButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "forward-end-fill"
                symbolSize: 15
                help: qsTr("Next song")
                onClicked: view.player.command("next track")
            }
            OfferedButton {
                button.objectName: "repeatButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "repeat"
                help: qsTr("Toggle repeat")
                missingHelp: qsTr("Spotify does not offer repeat")
                offered: view.offersRepeat
                onClicked: view.player.command("set repeating to not repeating")
            }
        }

        // Volume
        RowLayout {
            width: parent.width
            spacing: 10
            Symbol {
                symbol: "speaker-fill"
                size: 11
                color: view.secondary
            }
            PanelSlider {
                objectName: "volumeSlider"
                Layout.fillWidth: true
                from: 0
                to: 100
                stepSize: view.volumeStep
                current: view.volume
                fill: "gray"
                enabled: view.available
                Accessible.name: qsTr("Spotify volume")
                onMoved: {
                    view.volume = value;
                    if (!pressed)
                        view.sendVolume();
                }
                onPressedChanged: {
                    if (pressed) {
                        view.changingVolume = true;
                    } else {
                        view.changingVolume = false;
                        view.sendVolume();
                    }
                }
            }
            Symbol {
                symbol: "speaker-wave-3-fill"
                size: 13
                color: view.secondary
            }
        }

        // Made when there is something to say: a text edit costs a document and its layout.
        Loader {
            active: view.error !== ""
            visible: active
            width: parent.width
            sourceComponent: TextEdit {
                objectName: "errorLine"
                text: view.error
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                horizontalAlignment: TextEdit.AlignLeft
                color: "orange"
                selectionColor: palette.highlight
                selectedTextColor: palette.highlightedText
                font.pixelSize: 10
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        PanelButton {
            objectName: "openSpotifyButton"
            visible: !view.available
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Open Spotify")
            tint: view.accent
            textColor: "black"
            onClicked: Desktop.openURL("spotify:")
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Qt.rgba(1, 1, 1, 0.05)
        }

        // Made the first time the settings open, then kept: most launches never show them.
        Loader {
            active: view.settingsOpened
            visible: view.settings
            width: parent.width
            sourceComponent: SettingsPanel {
                objectName: "settingsPanel"
                search: view.search
                accent: view.accent
                secondary: view.secondary
            }
        }

        // Search field: a click anywhere on its rectangle focuses it.
        Rectangle {
            width: parent.width
            height: fieldRow.implicitHeight + 20
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.07)

            MouseArea {
                objectName: "searchArea"
                anchors.fill: parent
                onClicked: view.searchFocused = true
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
                    color: view.secondary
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
                    text: view.query
                    onTextChanged: view.query = text
                    onActiveFocusChanged: view.searchFocused = activeFocus
                    onAccepted: {
                        if (view.searchInSpotify)
                            view.externalSearch();
                    }
                    // Escape takes back what was typed, then hides the panel.
                    Keys.onEscapePressed: {
                        if (view.query !== "")
                            view.query = "";
                        else
                            view.hideRequested();
                    }
                    Accessible.role: Accessible.EditableText
                    Accessible.name: placeholderText
                }
                // The symbol's small place in the row, with the whole 30 x 30 square of a symbol
                // button around it as the click target.
                Item {
                    visible: view.query !== ""
                    implicitWidth: 17
                    implicitHeight: 17
                    IconButton {
                        objectName: "clearButton"
                        anchors.centerIn: parent
                        symbol: "xmark-circle-fill"
                        symbolSize: 13
                        tint: view.secondary
                        help: qsTr("Clear search")
                        onClicked: view.query = ""
                    }
                }
                BusyIndicator {
                    objectName: "searchSpinner"
                    visible: view.search.loading
                    running: visible
                    implicitWidth: 16
                    implicitHeight: 16
                    padding: 0
                }
            }
        }

        Caption {
            objectName: "messageLine"
            visible: view.search.message !== ""
            width: parent.width
            text: view.search.message
            color: view.secondary
            wrapMode: Text.Wrap
        }

        RowLayout {
            objectName: "notConnectedHint"
            visible: view.searchInSpotify
            width: parent.width
            Caption {
                objectName: "hintText"
                text: view.search.connected ? qsTr("Search opens in Spotify for now.")
                                            : qsTr("Search opens in Spotify until connected.")
                color: view.secondary
            }
            Item {
                Layout.fillWidth: true
            }
            PanelButton {
                objectName: "externalSearchButton"
                text: qsTr("Search ↗")
                font.pixelSize: 10
                implicitHeight: 16
                topPadding: 1
                bottomPadding: 1
                enabled: !ViewRules.isBlank(view.query)
                onClicked: view.externalSearch()
            }
        }

        ListView {
            id: results
            objectName: "resultList"
            visible: !view.settings && view.search.results.length > 0
            width: parent.width
            height: view.resultListHeight
            clip: true
            spacing: 4
            boundsBehavior: Flickable.StopAtBounds
            model: view.search.results
            delegate: ResultRow {
                required property var modelData
                width: results.width
                song: modelData
                accent: view.accent
                secondary: view.secondary
                onClicked: view.player.playURI(song.uri)
            }
        }

        RowLayout {
            width: parent.width
            Caption {
                objectName: "shortcutReminder"
                text: ViewRules.shortcutReminder(view.shortcut)
                font.pixelSize: 9
                font.weight: Font.Medium
                color: view.secondary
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
                    color: quit.pressed ? palette.windowText : view.secondary
                }
                Accessible.name: text
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: Desktop.quit()
            }
        }
    }
}
