pragma ComponentBehavior: Bound
import QtQuick
import Terminal

// The 52-card screen: the draw-screen frame with the two-ring wheel of the thirteen ranks
// and the four suits, a strip of sixteen results (the suit picture with its rank text on it), and
// the 52-card bet board, which takes the larger part of the width; its buy button is the
// screen's bet button (usable only while the board has no purchase in flight and betting
// is open).
Item {
    id: screen
    objectName: "card52Screen"
    required property Card52Screen draw
    required property PickerWheel wheel
    required property Card52ButtonController board
    required property Card52HistoryController history

    // The suit pictures by the names the deck gives them.
    function suitOf(picture: string): string {
        switch (picture) {
        case "s1": return "spades"
        case "s2": return "hearts"
        case "s3": return "clubs"
        case "s4": return "diamonds"
        }
        return ""
    }

    Component {
        id: suitSlot
        StripSlot {
            id: slot
            draw: screen.draw
            CardFace {
                id: face
                anchors.fill: parent
                suitName: screen.suitOf(slot.image.picture)
                roomForRank: true
                border.color: slot.newest ? Theme.accent : "#c9c3b3"
                border.width: slot.newest ? 3 : 1
            }
            // The rank text on the card, above its suit.
            FieldLabel {
                objectName: "v" + (slot.index + 1)
                field: slot.rank
                anchors { top: parent.top; topMargin: Math.round(parent.height * 0.06); horizontalCenter: parent.horizontalCenter }
                font.bold: true
                font.pixelSize: Math.max(10, Math.round(parent.height * 0.34))
                color: face.red ? Theme.suitRed : Theme.suitBlack
            }
        }
    }

    DrawFrame {
        anchors.fill: parent
        draw: screen.draw
        wheel: screen.wheel
        history: screen.history
        title: qsTr("52 Card")
        boardShare: 0.6
        stripSlot: suitSlot
        wheelSlot: PickerWheelView {
            objectName: "pickerWheel"
            anchors.fill: parent
            wheel: screen.wheel
        }
        boardSlot: Card52Board {
            objectName: "card52Board"
            anchors.fill: parent
            board: screen.board
            betButton: screen.draw.BetBtn
        }
    }
}
