import QtQuick
import QtTest
import Quillo

// The smaller parts of the full player: the title row, what plays, the found songs, the footer.
Item {
    id: root
    width: 340
    height: 300

    Component {
        id: headerComponent
        PanelHeader {
            width: 330
            accent: "lime"
        }
    }
    Component {
        id: nowPlayingComponent
        NowPlaying {
            width: 330
            accent: "lime"
        }
    }
    Component {
        id: listComponent
        ResultList {
            width: 330
            height: 210
        }
    }
    ListModel {
        id: songs
        ListElement {
            name: "One"
            artists: "A"
            image: "https://i/one"
            uri: "spotify:track:one"
        }
        ListElement {
            name: "Two"
            artists: "B, C"
            image: ""
            uri: "spotify:track:two"
        }
    }
    Component {
        id: footerComponent
        PanelFooter {
            width: 330
        }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "PanelParts"
        when: windowShown

        function spy(target, signalName) {
            return createTemporaryObject(spyComponent, root, { target: target, signalName: signalName });
        }

        function test_headerButtons_data() {
            return [
                { tag: "pin", button: "pinButton", signalName: "pinToggled" },
                { tag: "tiny", button: "tinyButton", signalName: "compactRequested" },
                { tag: "settings", button: "settingsButton", signalName: "settingsToggled" },
                { tag: "hide", button: "hideButton", signalName: "hideRequested" },
            ];
        }
        function test_headerButtons(data) {
            const header = createTemporaryObject(headerComponent, root);
            const clicks = spy(header, data.signalName);
            mouseClick(findChild(header, data.button));
            compare(clicks.count, 1);
        }

        function test_headerShowsPinAndShortcut() {
            const header = createTemporaryObject(headerComponent, root, { pinned: true, hideHelp: "Hide · Alt+Space" });
            const pin = findChild(header, "pinButton");
            compare(pin.symbol, "pin-fill");
            compare(pin.tint, Qt.color("lime"));
            header.pinned = false;
            compare(pin.symbol, "pin");
            compare(pin.tint, Design.secondary);
            compare(findChild(header, "hideButton").help, "Hide · Alt+Space");
        }

        function test_nowPlaying() {
            const shown = createTemporaryObject(nowPlayingComponent, root,
                    { title: "Veridis Quo", artist: "Daft Punk", artwork: "" });
            compare(findChild(shown, "title").text, "Veridis Quo");
            compare(findChild(shown, "artist").text, "Daft Punk");
            compare(findChild(shown, "stateLabel").text, "SPOTIFY");
            shown.playing = true;
            compare(findChild(shown, "stateLabel").text, "NOW PLAYING");
            compare(findChild(shown, "stateLabel").color, Qt.color("lime"));
        }

        function test_resultClickChoosesItsSong() {
            const list = createTemporaryObject(listComponent, root, { model: songs });
            const chosen = spy(list, "songChosen");
            tryCompare(list, "count", 2);
            const names = [];
            for (let i = 0; i < list.count; ++i)
                names.push(list.itemAtIndex(i).Accessible.name);
            compare(names, ["Play One", "Play Two"]);
            compare(findChild(list.itemAtIndex(1), "resultArtists").text, "B, C");
            compare(findChild(list.itemAtIndex(0), "resultCover").url, "https://i/one");
            mouseClick(list.itemAtIndex(1));
            compare(chosen.count, 1);
            compare(chosen.signalArguments[0][0], "spotify:track:two");
        }

        function test_footerQuitsAndReminds() {
            const footer = createTemporaryObject(footerComponent, root, { reminder: "TRAY ICON  show / hide" });
            const quits = spy(footer, "quitRequested");
            compare(findChild(footer, "shortcutReminder").text, "TRAY ICON  show / hide");
            mouseClick(findChild(footer, "quitButton"));
            compare(quits.count, 1);
        }
    }
}
