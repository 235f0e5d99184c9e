import QtQuick
import QtTest
import Quillo

Item {
    id: root
    width: 340
    height: 80

    Component {
        id: rowComponent
        TransportRow {
            accent: "lime"
        }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "TransportRow"
        when: windowShown

        function make(properties) {
            const row = createTemporaryObject(rowComponent, root, properties || {});
            verify(row);
            return row;
        }

        function test_eachButtonSaysWhatItDoes_data() {
            return [
                { tag: "shuffle", button: "shuffleButton", signalName: "shuffleClicked", help: "Toggle shuffle" },
                { tag: "previous", button: "previousButton", signalName: "previousClicked", help: "Previous song" },
                { tag: "play", button: "playButton", signalName: "playClicked", help: "Play" },
                { tag: "next", button: "nextButton", signalName: "nextClicked", help: "Next song" },
                { tag: "repeat", button: "repeatButton", signalName: "repeatClicked", help: "Toggle repeat" },
            ];
        }
        function test_eachButtonSaysWhatItDoes(data) {
            const row = make();
            const spies = {};
            for (const name of ["shuffleClicked", "previousClicked", "playClicked", "nextClicked", "repeatClicked"])
                spies[name] = createTemporaryObject(spyComponent, root, { target: row, signalName: name });
            const button = findChild(row, data.button);
            verify(button);
            compare(button.Accessible.name, data.help);
            mouseClick(button);
            for (const name in spies)
                compare(spies[name].count, name === data.signalName ? 1 : 0, name);
        }

        function test_aSwitchSpotifyLacksIsDisabledAndSaysSo_data() {
            return [
                { tag: "shuffle", button: "shuffleButton", offer: "offersShuffle",
                  missing: "Spotify does not offer shuffle" },
                { tag: "repeat", button: "repeatButton", offer: "offersRepeat",
                  missing: "Spotify does not offer repeat" },
            ];
        }
        function test_aSwitchSpotifyLacksIsDisabledAndSaysSo(data) {
            const row = make();
            const button = findChild(row, data.button);
            verify(button.enabled);
            row[data.offer] = false;
            verify(!button.enabled);
            compare(button.Accessible.name, data.missing);
        }

        function test_symbolButtonsShareOneSizeAndLine() {
            const row = make();
            const play = findChild(row, "playButton");
            for (const name of ["shuffleButton", "previousButton", "nextButton", "repeatButton"]) {
                const button = findChild(row, name);
                compare(button.width, 30, name);
                compare(button.symbolSize, 15, name);
                const centre = button.mapToItem(row, 0, button.height / 2).y;
                compare(centre, play.mapToItem(row, 0, play.height / 2).y, name);
            }
        }

        function test_playShowsWhatAPressDoes() {
            const row = make();
            const play = findChild(row, "playButton");
            compare(play.Accessible.name, "Play");
            row.playing = true;
            compare(play.Accessible.name, "Pause");
            compare(play.accent, Qt.color("lime"));
        }
    }
}
