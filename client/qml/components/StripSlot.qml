pragma ComponentBehavior: Bound
import QtQuick
import Terminal

// One slot of a draw screen's strip of recent results (index 0 is the newest): its picture
// above the caption and the multiplier. The slot is as wide as its column of the strip and
// its texts take that width but for a gap to the next slot; a caption that does not fit
// one line there takes captionLines lines, and shrinks only if even that is not enough. The
// picture is what the slot holds as its content, sized pictureWidth by 1.4 times that: a
// card face on the 12- and 16-card screens, a suit picture with its rank text (the 52-card
// "v1"..., rank) or a number elsewhere. The strip sets the sizes.
Column {
    id: slot
    required property int index
    required property DrawCycle draw
    readonly property ImageField image: draw.resultImages[index]
    // The slot's rank text, on the screens whose strip has one (else null).
    readonly property TextLabel rank: index < draw.resultRanks.length ? draw.resultRanks[index] : null
    readonly property bool newest: index === 0
    property int pictureWidth: width
    property int captionLines: 1
    property int lineHeight: 17
    property int textGap: 4
    default property alias picture: pictureArea.data

    spacing: 2

    Item {
        id: pictureArea
        objectName: "r" + (slot.index + 1)
        anchors.horizontalCenter: parent.horizontalCenter
        width: slot.pictureWidth
        height: Math.round(slot.pictureWidth * 1.4)
    }
    FieldLabel {
        objectName: "t" + (slot.index + 1)
        field: slot.draw.resultCaptions[slot.index]
        anchors.horizontalCenter: parent.horizontalCenter
        width: slot.width - slot.textGap
        height: slot.captionLines * slot.lineHeight
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: slot.captionLines
        fontSizeMode: Text.Fit
        minimumPixelSize: 10
        font.pixelSize: Theme.fontSmall
        color: Theme.textDim
    }
    FieldLabel {
        objectName: "x" + (slot.index + 1)
        field: slot.draw.resultMultipliers[slot.index]
        anchors.horizontalCenter: parent.horizontalCenter
        width: slot.width - slot.textGap
        height: slot.lineHeight
        horizontalAlignment: Text.AlignHCenter
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 10
        font.pixelSize: Theme.fontSmall
        font.bold: true
        color: Theme.accent
    }
}
