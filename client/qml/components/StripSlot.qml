pragma ComponentBehavior: Bound
import QtQuick
import Terminal

// One slot of a draw screen's strip of recent results (index 0 is the newest): its picture,
// the rank text where the screen keeps one (the 52-card "v1"...), the caption and the
// multiplier. The picture is what the slot holds as its content, sized to the picture
// area: a card face on the 12- and 16-card screens, a suit picture or a number elsewhere.
Column {
    id: slot
    required property int index
    required property DrawCycle draw
    readonly property ImageField image: draw.resultImages[index]
    readonly property bool newest: index === 0
    default property alias picture: pictureArea.data

    spacing: 2

    Item {
        id: pictureArea
        objectName: "r" + (slot.index + 1)
        anchors.horizontalCenter: parent.horizontalCenter
        width: slot.width
        height: width * 1.4
    }
    // The rank text, on the screens whose strip has one.
    Repeater {
        model: slot.index < slot.draw.resultRanks.length ? 1 : 0
        FieldLabel {
            required property int index // given, so the model sets no context property
            objectName: "v" + (slot.index + 1)
            field: slot.draw.resultRanks[slot.index]
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: Theme.fontSmall
            font.bold: true
        }
    }
    FieldLabel {
        objectName: "t" + (slot.index + 1)
        field: slot.draw.resultCaptions[slot.index]
        anchors.horizontalCenter: parent.horizontalCenter
        font.pixelSize: Theme.fontSmall
        color: Theme.textDim
    }
    FieldLabel {
        objectName: "x" + (slot.index + 1)
        field: slot.draw.resultMultipliers[slot.index]
        anchors.horizontalCenter: parent.horizontalCenter
        font.pixelSize: Theme.fontSmall
        font.bold: true
        color: Theme.accent
    }
}
