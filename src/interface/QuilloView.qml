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
    // Without a connection, or while the service refuses, searching is Spotify's own.
    readonly property bool searchInSpotify: !search.account.connected || search.refused
    property color accent: Design.accent
    readonly property color secondary: Design.secondary
    property bool isPresented: true
    property int focusRequest: 0
    // The window that shows the view.
    required property PanelHost host
    // How the keys that show and hide the panel stand, and what to say about them.
    required property ShortcutStatus shortcut

    // What the user is doing here; the shell keeps the panel open meanwhile.
    property string query: ""
    property bool settings: false
    property bool settingsOpened: false
    property bool pinned: true
    property real seek: 0
    readonly property bool seeking: positionSlider.busy
    property real volume: 50
    readonly property bool changingVolume: volumeSlider.busy
    readonly property bool searchFocused: searchBox.focused
    readonly property bool interacting: settings || searchBox.busy || seeking || changingVolume

    readonly property real margin: 20
    // The view's height, which the shell gives the panel: the design's for the settings and the
    // results, or what the column needs while extra lines show. Summed from the shown children,
    // which are current at once, unlike the column's layout.
    readonly property real contentHeight: {
        const shown = column.visibleChildren;
        let height = 2 * margin + Math.max(0, shown.length - 1) * column.spacing;
        for (let i = 0; i < shown.length; ++i)
            height += shown[i].height;
        return Math.max(ViewRules.panelHeight(settings, search.songs.count), Math.ceil(height));
    }
    readonly property real resultListHeight: 210
    // What one key press or a screen reader's step changes: seconds of the track, percent of
    // the volume.
    readonly property real positionStep: 5
    readonly property real volumeStep: 5

    signal hideRequested
    signal pinRequested(bool pinned)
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
    function externalSearch() {
        const link = ViewRules.externalSearchLink(query);
        if (link !== "")
            Desktop.openURL(link);
    }

    onSettingsChanged: settingsOpened = settingsOpened || settings

    // Off screen the view does not follow the position: nothing would show it, and every poll
    // would lay the time texts out again. Coming back on screen catches up at once.
    readonly property bool onScreen: Window.window !== null && Window.window.visible
    onOnScreenChanged: {
        if (onScreen) {
            feedPosition();
            feedVolume();
        }
    }

    // Every reading, not only a change: after a seek or a volume Spotify ignored, the same
    // reading again is what brings the slider back. The player tells of a new duration before
    // the position of the same reading, so a new track's position finds its own range.
    Connections {
        target: view.player
        enabled: view.onScreen
        function onPositionChanged() {
            view.feedPosition();
        }
        function onVolumeChanged() {
            view.feedVolume();
        }
        function onStatusRead() {
            view.feedPosition();
            // Found not running, the player keeps Spotify's last volume; the slider keeps its own.
            if (view.player.available)
                view.feedVolume();
        }
    }

    SearchTask {
        objectName: "searchTask"
        search: view.search
        query: view.query
    }

    Component.onCompleted: {
        feedPosition();
        feedVolume();
    }

    Column {
        id: column
        x: view.margin
        y: view.margin
        width: view.width - 2 * view.margin
        spacing: 18

        PanelHeader {
            width: parent.width
            pinned: view.pinned
            hideHelp: view.shortcut.hideHelp
            accent: view.accent
            onPinToggled: {
                view.pinned = !view.pinned;
                view.pinRequested(view.pinned);
            }
            onCompactRequested: {
                searchBox.setFocused(false);
                view.compactRequested();
            }
            onSettingsToggled: view.settings = !view.settings
            onHideRequested: view.hideRequested()
        }

        NowPlaying {
            width: parent.width
            artwork: view.player.artwork
            title: view.player.title
            artist: view.player.artist
            playing: view.player.playing
            accent: view.accent
        }

        Column {
            width: parent.width
            spacing: 1
            PanelSlider {
                id: positionSlider
                objectName: "positionSlider"
                width: parent.width
                from: 0
                to: Math.max(view.player.duration, 1)
                stepSize: view.positionStep
                current: view.seek
                fill: view.accent
                enabled: view.player.available
                Accessible.name: qsTr("Playback position")
                onMoved: view.seek = value
                onCommitted: seconds => view.player.seek(seconds)
            }
            Item {
                width: parent.width
                height: elapsed.implicitHeight
                Caption {
                    id: elapsed
                    objectName: "elapsedLabel"
                    text: ViewRules.time(view.seek)
                    font.family: "monospace"
                    color: Design.secondary
                }
                Caption {
                    objectName: "durationLabel"
                    anchors.right: parent.right
                    text: ViewRules.time(view.player.duration)
                    font.family: "monospace"
                    color: Design.secondary
                }
            }
        }

        TransportRow {
            objectName: "transportRow"
            anchors.horizontalCenter: parent.horizontalCenter
            enabled: view.player.available
            playing: view.player.playing
            offersShuffle: view.player.offersShuffle
            offersRepeat: view.player.offersRepeat
            accent: view.accent
            onShuffleClicked: view.player.toggleShuffle()
            onPreviousClicked: view.player.previous()
            onPlayClicked: view.player.playPause()
            onNextClicked: view.player.next()
            onRepeatClicked: view.player.toggleRepeat()
        }

        RowLayout {
            width: parent.width
            spacing: 10
            Symbol {
                symbol: "speaker-fill"
                size: 11
                color: Design.secondary
            }
            PanelSlider {
                id: volumeSlider
                objectName: "volumeSlider"
                Layout.fillWidth: true
                from: 0
                to: 100
                stepSize: view.volumeStep
                current: view.volume
                fill: "gray"
                enabled: view.player.available
                Accessible.name: qsTr("Spotify volume")
                onMoved: view.volume = value
                onCommitted: volume => view.player.setVolume(volume)
            }
            Symbol {
                symbol: "speaker-wave-3-fill"
                size: 13
                color: Design.secondary
            }
        }

        // Made when there is something to say: a text edit costs a document and its layout.
        Loader {
            active: view.player.error !== ""
            visible: active
            width: parent.width
            // Two lines at most, elided, and still selectable for copying; the whole text is in
            // its tooltip and its accessible description.
            sourceComponent: TextEdit {
                id: errorLine
                objectName: "errorLine"
                readonly property string whole: ViewRules.shortened(view.player.error)
                readonly property bool elided: text !== whole
                text: ViewRules.elided(view.player.error, font, width, 2)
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
                Accessible.description: elided ? whole : ""

                HoverHandler {
                    id: errorHover
                    enabled: errorLine.elided
                }
                Loader {
                    objectName: "errorTip"
                    anchors.fill: parent
                    active: errorHover.hovered
                    sourceComponent: HelpTip {
                        visible: true
                        text: errorLine.whole
                    }
                }
            }
        }

        // The shortcut's notice has a place of its own: what Spotify's polls and the search put on
        // the error line never replaces it, and it goes once the user has read it.
        Loader {
            active: view.shortcut.notice !== ""
            visible: active
            width: parent.width
            sourceComponent: RowLayout {
                objectName: "shortcutNotice"
                spacing: 6
                Caption {
                    objectName: "shortcutNoticeText"
                    Layout.fillWidth: true
                    text: view.shortcut.notice
                    wrapMode: Text.Wrap
                    color: "orange"
                }
                IconButton {
                    objectName: "dismissShortcutNotice"
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 16
                    implicitHeight: 16
                    symbol: "xmark"
                    symbolSize: 8
                    tint: Design.secondary
                    help: qsTr("Dismiss")
                    onClicked: view.shortcut.dismissNotice()
                }
            }
        }

        // Made while Spotify is away: most launches find it playing.
        Loader {
            active: !view.player.available
            visible: active
            anchors.horizontalCenter: parent.horizontalCenter
            sourceComponent: PanelButton {
                objectName: "openSpotifyButton"
                text: qsTr("Open Spotify")
                tint: view.accent
                textColor: "black"
                onClicked: Desktop.openURL(ViewRules.spotifyLink)
            }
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
                account: view.search.account
                accent: view.accent
            }
        }

        SearchBox {
            id: searchBox
            width: parent.width
            text: view.query
            loading: view.search.loading
            isPresented: view.isPresented
            focusRequest: view.focusRequest
            host: view.host
            onEdited: text => view.query = text
            onAccepted: {
                if (view.searchInSpotify)
                    view.externalSearch();
            }
            onHideRequested: view.hideRequested()
        }

        OutsideText {
            objectName: "messageLine"
            visible: view.search.message !== ""
            width: parent.width
            content: view.search.message
            lines: 2
            color: Design.secondary
        }

        RowLayout {
            objectName: "notConnectedHint"
            visible: view.searchInSpotify
            width: parent.width
            Caption {
                objectName: "hintText"
                text: view.search.account.connected ? qsTr("Search opens in Spotify for now.")
                                                    : qsTr("Search opens in Spotify until connected.")
                color: Design.secondary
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

        // Made with the first results, then kept.
        Loader {
            active: false
            visible: !view.settings && view.search.songs.count > 0
            onVisibleChanged: if (visible) active = true
            width: parent.width
            height: view.resultListHeight
            sourceComponent: ResultList {
                objectName: "resultList"
                model: view.search.songs
                accent: view.accent
                onSongChosen: uri => view.player.playURI(uri)
            }
        }

        PanelFooter {
            width: parent.width
            reminder: view.shortcut.reminder
            onQuitRequested: Desktop.quit()
        }
    }
}
