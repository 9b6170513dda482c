pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Terminal

// The Crown game's screen, a layout of the test's own: the draw-screen frame with the
// one-ring wheel and a strip of card names, and a board of one tile per position in the
// board frame. It knows the shared controllers only.
Item {
    id: screen
    objectName: "crownScreen"
    required property DrawCycle draw
    required property PickerWheel wheel
    required property StakeBoard board
    required property HistoryController history

    DrawFrame {
        anchors.fill: parent
        draw: screen.draw
        wheel: screen.wheel
        history: screen.history
        title: "Crown"
        stripSlot: Component {
            StripSlot {
                id: slot
                draw: screen.draw
                Text {
                    anchors.centerIn: parent
                    text: slot.image.picture
                    color: Theme.text
                    font.family: Theme.fontFamily
                }
            }
        }
        wheelSlot: PickerWheelView {
            objectName: "pickerWheel"
            anchors.fill: parent
            wheel: screen.wheel
        }
        boardSlot: BoardFrame {
            id: boardFrame
            objectName: "crownBoard"
            anchors.fill: parent
            board: screen.board
            betButton: screen.draw.BetBtn
            randomCounts: [2]
            positionSlot: RowLayout {
                anchors.fill: parent
                spacing: boardFrame.unit * 0.6
                Repeater {
                    model: screen.board.positions
                    delegate: Rectangle {
                        id: tile
                        required property BetPosition modelData
                        objectName: "tile_" + modelData.name
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        radius: Theme.radius
                        color: Theme.cardFace
                        border.color: modelData.chip.shown ? Theme.accent : Theme.border
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.code + ", stake " + modelData.text.text
                        Column {
                            anchors.centerIn: parent
                            Text { text: tile.modelData.code; font.family: Theme.fontFamily; font.bold: true }
                            Text { text: tile.modelData.text.text; font.family: Theme.fontFamily }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: screen.board.add(tile.modelData.name)
                        }
                    }
                }
            }
        }
    }
}
