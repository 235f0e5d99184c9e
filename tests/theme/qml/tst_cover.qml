import QtQuick
import QtTest
import Quillo

// The window shows magenta wherever the cover leaves its frame uncovered.
Rectangle {
    id: root
    width: 240
    height: 240
    color: backdrop

    readonly property color backdrop: Qt.rgba(1, 0, 1, 1)

    Component {
        id: coverComponent
        Cover {
            width: 96
            height: 96
        }
    }

    TestCase {
        name: "Cover"
        when: windowShown

        function makeCover(url) {
            const cover = createTemporaryObject(coverComponent, root, { url: url });
            verify(cover);
            return cover;
        }

        function art(cover) {
            return findChild(cover, "coverArt");
        }

        function describe(c) {
            return "rgba(" + [c.r, c.g, c.b, c.a].map(v => v.toFixed(3)).join(", ") + ")";
        }

        function near(actual, expected) {
            const within = 0.04;
            return Math.abs(actual.r - expected.r) < within && Math.abs(actual.g - expected.g) < within
                    && Math.abs(actual.b - expected.b) < within && Math.abs(actual.a - expected.a) < within;
        }

        function comparePixel(shot, x, y, expected) {
            const actual = shot.pixel(x, y);
            verify(near(actual, expected), "pixel " + x + "," + y + " is " + describe(actual)
                   + ", expected " + describe(expected));
        }

        // The placeholder's gradient at a pixel of a square cover of side `side`.
        function gradientAt(cover, x, y) {
            const t = (x + 0.5 + y + 0.5) / (cover.width + cover.height);
            const a = cover.placeholderStart;
            return Qt.rgba(a.r * (1 - t), a.g * (1 - t), a.b * (1 - t), 1);
        }

        function verifyRoundedCorners(shot) {
            for (const [x, y] of [[0, 0], [95, 0], [0, 95], [95, 95], [2, 1], [93, 94]])
                comparePixel(shot, x, y, root.backdrop);
        }

        function verifyPlaceholder(cover) {
            verify(!cover.showsArt);
            let shot;
            tryVerify(function() {
                shot = grabImage(cover);
                return near(shot.pixel(48, 3), gradientAt(cover, 48, 3));
            }, 5000, "the placeholder's gradient shows");
            comparePixel(shot, 48, 3, gradientAt(cover, 48, 3));
            comparePixel(shot, 3, 48, gradientAt(cover, 3, 48));
            comparePixel(shot, 88, 80, gradientAt(cover, 88, 80));
            // The note, in mint: its head and its stem.
            comparePixel(shot, 44, 55, sharedMint);
            comparePixel(shot, 49, 45, sharedMint);
            verifyRoundedCorners(shot);
        }

        function verifyArt(cover) {
            tryVerify(() => cover.showsArt, 10000, "the art loads");
            const red = Qt.rgba(1, 0, 0, 1);
            let shot;
            tryVerify(function() {
                shot = grabImage(cover);
                return near(shot.pixel(48, 48), red);
            }, 5000, "the art is drawn");
            // Filled and cropped: no blue band, no empty margin, at any edge.
            comparePixel(shot, 2, 48, red);
            comparePixel(shot, 93, 48, red);
            comparePixel(shot, 48, 2, red);
            comparePixel(shot, 48, 93, red);
            verifyRoundedCorners(shot);
        }

        function test_theDesignsFigures() {
            const cover = makeCover("");
            compare(cover.cornerRadius, 12);
            compare(cover.symbolSize, 28);
            verify(Qt.colorEqual(cover.symbolColor, sharedMint));
            verify(Qt.colorEqual(cover.placeholderStart, Qt.rgba(0.19, 0.33, 0.28, 1)));
            verify(Qt.colorEqual(cover.placeholderEnd, "black"));
        }

        function test_placeholderWithoutArt_data() {
            return [
                { tag: "empty", url: "", status: Image.Null },
                { tag: "not a URL", url: "::: not a url :::", status: Image.Null },
                { tag: "404", url: artServer + "/missing.png", status: Image.Error },
                { tag: "not an image", url: artServer + "/text.png", status: Image.Error },
                { tag: "past the download limit", url: artServer + "/padded.png", status: Image.Error },
                { tag: "claims 40000 x 40000", url: artServer + "/bomb.jpg", status: Image.Error },
                { tag: "a path without a scheme", url: localArtPath, status: Image.Null },
                { tag: "a file URL", url: "file://" + localArtPath, status: Image.Null },
            ];
        }

        function test_placeholderWithoutArt(data) {
            const cover = makeCover(data.url);
            tryCompare(art(cover), "status", data.status, 10000);
            verifyPlaceholder(cover);
        }

        function test_placeholderWhileLoading() {
            const cover = makeCover(artServer + "/slow.png");
            compare(art(cover).status, Image.Loading);
            verifyPlaceholder(cover);
            verifyArt(cover);
        }

        // Decoded just large enough to cover the frame, never at the art's full size.
        function test_decodedAtTheFramesSize() {
            const cover = makeCover(artServer + "/large.png");
            verifyArt(cover);
            compare(art(cover).imageSize, Qt.size(192, 96));
        }

        function test_artFillsAndIsCropped_data() {
            return [
                { tag: "wide", url: artServer + "/wide.png" },
                { tag: "tall", url: artServer + "/tall.png" },
            ];
        }

        function test_artFillsAndIsCropped(data) {
            const cover = makeCover(data.url);
            verifyArt(cover);
            compare(cover.Accessible.name, "Album art");
        }

        function test_placeholderReturnsWhenTheUrlGoes_data() {
            return [
                { tag: "emptied", url: "", status: Image.Null },
                { tag: "failing", url: artServer + "/missing.png", status: Image.Error },
            ];
        }

        function test_placeholderReturnsWhenTheUrlGoes(data) {
            const cover = makeCover(artServer + "/wide.png");
            verifyArt(cover);
            cover.url = data.url;
            tryCompare(art(cover), "status", data.status, 10000);
            verifyPlaceholder(cover);
            compare(cover.Accessible.name, "No album art");
        }
    }
}
