import QtQuick
import Quillo

// Album art from a URL, scaled to fill its frame and cropped, with rounded corners. While there
// is no image (no URL, one without http(s), still loading, or failed) a drawn placeholder shows.
// The parent gives it its size.
Item {
    id: cover

    property string url

    readonly property real cornerRadius: 12
    readonly property color placeholderStart: Qt.rgba(0.19, 0.33, 0.28, 1)
    readonly property color placeholderEnd: "black"
    readonly property real symbolSize: 28
    readonly property color symbolColor: Design.accent

    // True once the art has loaded and is on show; false while the placeholder shows.
    readonly property bool showsArt: art.status === CoverArt.Ready

    objectName: "cover"
    Accessible.role: Accessible.Graphic
    Accessible.name: showsArt ? qsTr("Album art") : qsTr("No album art")

    // Decoded at this size off the GUI thread, drawn with the rounded corners.
    CoverArt {
        id: art
        objectName: "coverArt"
        anchors.fill: parent
        visible: cover.showsArt
        url: cover.url
        radius: cover.cornerRadius
    }

    // The placeholder: drawn only while there is no art, so it never holds an image of its own.
    Canvas {
        id: canvas
        anchors.fill: parent
        antialiasing: true
        visible: !cover.showsArt

        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()

        function drawPlaceholder(ctx) {
            const gradient = ctx.createLinearGradient(0, 0, width, height);
            gradient.addColorStop(0, cover.placeholderStart);
            gradient.addColorStop(1, cover.placeholderEnd);
            ctx.fillStyle = gradient;
            ctx.fillRect(0, 0, width, height);

            // An eighth note drawn in a 24-unit box, scaled to the symbol size and centred.
            const unit = cover.symbolSize / 24;
            ctx.save();
            ctx.translate(width / 2 - 12 * unit, height / 2 - 12 * unit);
            ctx.scale(unit, unit);
            ctx.fillStyle = cover.symbolColor;
            ctx.beginPath();
            ctx.moveTo(12.2, 2);
            ctx.lineTo(14.2, 2);
            ctx.bezierCurveTo(14.6, 5.2, 19.6, 6.4, 18.6, 12.2);
            ctx.bezierCurveTo(18.0, 9.4, 16.2, 8.4, 14.2, 8.2);
            ctx.lineTo(14.2, 18.5);
            ctx.lineTo(12.2, 18.5);
            ctx.closePath();
            ctx.fill();
            ctx.save();
            ctx.translate(9.2, 18.5);
            ctx.rotate(-0.35);
            ctx.beginPath();
            ctx.ellipse(-4.9, -3.4, 9.8, 6.8);
            ctx.fill();
            ctx.restore();
            ctx.restore();
        }

        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            drawPlaceholder(ctx);

            // Cut away the corners outside the rounded frame: the frame and the rounded
            // rectangle together, filled odd-even, cover exactly the corners.
            ctx.globalCompositeOperation = "destination-out";
            ctx.fillRule = Qt.OddEvenFill;
            ctx.fillStyle = "black";
            ctx.beginPath();
            ctx.rect(0, 0, width, height);
            ctx.roundedRect(0, 0, width, height, cover.cornerRadius, cover.cornerRadius);
            ctx.fill();
        }
    }
}
