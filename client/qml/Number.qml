pragma ComponentBehavior: Bound
import QtQuick
import Terminal

// The Number screen: the draw-screen frame with the one-ring wheel of the ten numbers, a
// strip of number balls, and the Number bet board, whose buy button is the screen's bet
// button (usable only while the board has no purchase in flight and betting is open).
Item {
    id: screen
    objectName: "numberScreen"
    required property NumberScreen draw
    required property PickerWheel wheel
    required property NumButtonController board
    required property NumHistoryController history

    DrawFrame {
        id: frame
        anchors.fill: parent
        draw: screen.draw
        wheel: screen.wheel
        history: screen.history
        title: qsTr("Number Game")
        stripSlot: Component {
            StripSlot {
                id: slot
                draw: screen.draw
                NumberFace {
                    anchors.centerIn: parent
                    width: Math.min(parent.width, parent.height)
                    height: width
                    picture: slot.image.picture
                    border.width: slot.newest ? Math.max(3, width * 0.08) : Math.max(1, width * 0.04)
                }
            }
        }
        // The wheel's wait overlay, until its first stop, where the frame's own is not shown.
        moreNotices: Notice {
            u: frame.u
            objectName: "waitcanvas"
            visible: screen.draw.waitcanvas.shown && !screen.draw.LOADINGcHECKTIME.shown && !screen.draw.LoadingWindoww.shown
            color: Theme.panelRaised
            ink: Theme.text
            label: qsTr("Waiting for the wheel\u2026")
        }
        wheelSlot: PickerWheelView {
            objectName: "pickerWheel"
            anchors.fill: parent
            visible: screen.draw.Wheel.shown
            wheel: screen.wheel
        }
        boardSlot: NumberBoard {
            objectName: "numberBoard"
            anchors.fill: parent
            board: screen.board
            betButton: screen.draw.Betbtn
        }
    }
}
