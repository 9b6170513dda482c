pragma ComponentBehavior: Bound
import QtQuick
import Terminal

// The result wheel: ring 1 outside, ring 2 (unless the wheel is single) inside, each
// turning with its wheelCircle angle, pieces and separator lines placed from the wheel's
// set-up, and the two pointers at the top. The wheel's angles are counter-clockwise
// positive; QML rotations are clockwise, hence the minus signs.
// wheel: the scene's PickerWheel.
Item {
    id: view
    required property PickerWheel wheel
    // Whole pixels for everything that is not turned (see DrawFrame): a ring at rest at 0
    // degrees and the piece at the top stand as they are.
    readonly property int outerRadius: Math.floor(Math.min(width, height) / 2 - pointerSize * 0.6)
    readonly property bool twoRings: !wheel.isSingleWheel
    readonly property int innerRadius: twoRings ? Math.round(outerRadius * 0.46) : 0
    readonly property int pointerSize: Math.round(Math.min(width, height) * 0.07)
    // Piece sizes come in wheel units: a ring of about 300 units radius.
    readonly property real unit: (outerRadius - innerRadius) / 170

    implicitWidth: 480
    implicitHeight: 480
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Result wheel")

    // One ring: a disc band with its pieces; it turns about the view's centre.
    component Ring: Item {
        id: ring
        property bool second: false // ring 2
        property int outer: 100
        property int inner: 0
        property real angle: 0
        property int pieceW: 40
        property int pieceH: 60
        property color face: Theme.panelRaised
        property color rim: Theme.accent
        width: outer * 2
        height: outer * 2
        anchors.centerIn: parent
        rotation: -angle
        // While the ring turns it is drawn once into a picture that is then only turned
        // (a spin frame costs about a quarter of redrawing every piece at its angle); at
        // rest it is drawn as items again, crisp.
        layer.enabled: view.wheel.spinning
        layer.smooth: true

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: ring.face
            border.color: ring.rim
            border.width: Math.max(2, ring.outer * 0.025)
            antialiasing: true
        }
        Repeater {
            model: ring.second ? view.wheel.wheelPieces2 : view.wheel.wheelPieces
            Item {
                id: slot
                required property WheelPiece modelData
                // A piece without a picture is its label alone, large (a rank of its own on the card
                // wheels, a digit on the Number ring).
                readonly property bool labelOnly: modelData.Icon === "" && modelData.Label !== ""
                anchors.fill: parent
                // The separator line after the piece.
                Rectangle {
                    id: line
                    x: ring.outer - width / 2
                    y: 0
                    width: Math.max(1.5, ring.outer * 0.01)
                    height: ring.outer - ring.inner
                    color: ring.rim
                    opacity: 0.7
                    antialiasing: true
                    transform: Rotation { origin.x: line.width / 2; origin.y: ring.outer; angle: -slot.modelData.lineAngle }
                }
                // The piece: icon, label and amount, upright along its radius.
                Item {
                    id: piece
                    width: ring.pieceW
                    height: ring.pieceH
                    x: Math.round(ring.outer - width / 2)
                    y: Math.round(ring.outer - (ring.outer + ring.inner) / 2 - height / 2)
                    transform: Rotation { origin.x: ring.outer - piece.x; origin.y: ring.outer - piece.y; angle: -slot.modelData.angle }
                    Column {
                        x: Math.round((parent.width - width) / 2)
                        y: Math.round((parent.height - height) / 2)
                        spacing: 1
                        CardFace {
                            x: Math.round((parent.width - width) / 2)
                            visible: !slot.labelOnly
                            height: Math.round(ring.pieceH * (slot.modelData.Label !== "" ? 0.62 : 0.8))
                            width: Math.round(height * 0.7)
                            picture: slot.modelData.Icon.startsWith("s") && slot.modelData.Icon.length <= 3 ? slot.modelData.Icon : ""
                            suitName: picture === "" ? slot.modelData.Icon : ""
                            color: picture === "" && suit > 0 ? "transparent" : (faceUp ? Theme.cardFace : Theme.panelRaised)
                            border.width: picture === "" ? 0 : Math.max(1, width * 0.02)
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: slot.modelData.Label !== ""
                            text: slot.modelData.Label
                            color: slot.labelOnly ? Theme.accent : Theme.text
                            font.family: Theme.fontFamily
                            font.bold: true
                            font.pixelSize: Math.max(9, ring.pieceH * (slot.labelOnly ? 0.4 : 0.15))
                            // Turned upside down on the ring, a 6 reads as a 9: the game's wheel
                            // table underlines such labels, as on dice and number balls.
                            font.underline: slot.modelData.Underlined
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: !slot.labelOnly
                            text: slot.modelData.Amount
                            color: Theme.textDim
                            font.family: Theme.fontFamily
                            font.pixelSize: Math.max(8, ring.pieceH * 0.11)
                        }
                    }
                }
            }
        }
    }

    Ring {
        objectName: "wheelCircle"
        outer: view.outerRadius
        inner: view.innerRadius
        angle: view.wheel.wheelCircle.angle
        pieceW: Math.floor(Math.min(view.wheel.pieceSize.width * view.unit, 2 * Math.PI * (outer + inner) / 2 / Math.max(1, view.wheel.wheelPieces.length) * 0.9))
        pieceH: Math.floor(Math.min(view.wheel.pieceSize.height * view.unit, (outer - inner) * 0.92))
    }
    Ring {
        objectName: "wheelCircle2"
        visible: view.twoRings
        second: true
        outer: view.innerRadius
        inner: Math.round(view.innerRadius * 0.3)
        angle: view.wheel.wheelCircle2.angle
        face: Theme.panel
        pieceW: Math.floor((outer - inner) * 0.8)
        pieceH: Math.floor((outer - inner) * 0.8)
    }
    // Hub.
    Rectangle {
        anchors.centerIn: parent
        width: Math.round(view.twoRings ? view.innerRadius * 0.55 : view.outerRadius * 0.3)
        height: width
        radius: width / 2
        color: Theme.accent
        antialiasing: true
    }

    // Pointers: a downward triangle at the top of each ring.
    component Pointer: Canvas {
        property color fill: Theme.accent
        antialiasing: true
        onPaint: {
            var ctx = getContext("2d");
            ctx.reset();
            ctx.fillStyle = fill;
            ctx.strokeStyle = Theme.background;
            ctx.lineWidth = 2;
            ctx.beginPath();
            ctx.moveTo(1, 1);
            ctx.lineTo(width - 1, 1);
            ctx.lineTo(width / 2, height - 1);
            ctx.closePath();
            ctx.fill();
            ctx.stroke();
        }
    }
    Pointer {
        objectName: "indicator"
        Accessible.role: Accessible.Indicator
        Accessible.name: qsTr("Result pointer")
        visible: view.wheel.indicator.shown
        width: view.pointerSize
        height: view.pointerSize
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.round(view.height / 2 - view.outerRadius - height * 0.6)
    }
    Pointer {
        objectName: "indicator2"
        Accessible.role: Accessible.Indicator
        Accessible.name: qsTr("Suit pointer")
        visible: view.twoRings && view.wheel.indicator2.shown
        fill: Theme.text
        width: Math.round(view.pointerSize * 0.6)
        height: width
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.round(view.height / 2 - view.innerRadius - height * 0.5)
    }
}
