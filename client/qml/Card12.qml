import QtQuick
import Terminal

// The 12-card screen: the draw-screen frame with the two-ring wheel of the twelve face
// cards and their suits, and the 12-card bet board, whose buy button is the screen's bet
// button (usable only while the board has no purchase in flight and betting is open).
Item {
    id: screen
    objectName: "card12Screen"
    required property Card12Screen draw
    required property PickerWheel wheel
    required property Card12ButtonController board
    required property Card12HistoryController history

    DrawFrame {
        anchors.fill: parent
        draw: screen.draw
        wheel: screen.wheel
        history: screen.history
        title: qsTr("Vodev 12")
        wheelSlot: PickerWheelView {
            objectName: "pickerWheel"
            anchors.fill: parent
            wheel: screen.wheel
        }
        boardSlot: Card12Board {
            objectName: "card12Board"
            anchors.fill: parent
            board: screen.board
            betButton: screen.draw.BetBtn
        }
    }
}
