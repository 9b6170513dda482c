import QtQuick
import Terminal

// The 16-card screen: the draw-screen frame with the two-ring wheel of the ranks (jack,
// queen, king, ace) and the suits, its own won window, and the 16-card bet board, whose buy
// button is the screen's bet button (usable only while the board has no purchase in flight
// and betting is open).
Item {
    id: screen
    objectName: "card16Screen"
    required property Card16Screen draw
    required property PickerWheel wheel
    required property Card16ButtonController board
    required property Card16HistoryController history

    DrawFrame {
        anchors.fill: parent
        draw: screen.draw
        wheel: screen.wheel
        history: screen.history
        title: qsTr("16 Card")
        wonWindowName: "alertwaitwindow"
        wonTextName: "alertwontext"
        wonBoxTextName: "boxwontext"
        wheelSlot: PickerWheelView {
            objectName: "pickerWheel"
            anchors.fill: parent
            wheel: screen.wheel
        }
        boardSlot: Card16Board {
            objectName: "card16Board"
            anchors.fill: parent
            board: screen.board
            betButton: screen.draw.BetBtn
        }
    }
}
