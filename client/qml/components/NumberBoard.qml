pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Terminal

// The Number bet board: the ten numbers in rows of three (0-2, 3-5, 6-8, then 9) with a
// group button beside each row and above each column (0-3-6-9, 1-4-7, 2-5-8), in the
// board frame with the chips, random picks, ticket actions and purchase labels. The
// board's two spare positions stand for no number and are not shown.
// board: the NumButtonController of the scene; betButton: the Number screen's Betbtn.
BoardFrame {
    id: root
    pickNoun: "numbers"

    // One number: its ball, the chip marker and the stake.
    component NumberTile: Rectangle {
        id: tile
        property int number
        // Number n is the position at n in the board's order ("sj" is 0 ... "hj" is 9).
        readonly property string pos: ["sj", "sq", "sk", "dj", "dq", "dk", "cj", "cq", "ck", "hj"][number]
        readonly property BetPosition position: root.board.position(pos)
        readonly property string stake: position.text.text
        objectName: "number_" + number
        // Every row of numbers asks for the same height, so the layout shares the space
        // evenly among them (the last row holds a single number).
        implicitWidth: Math.round(root.unit * 8)
        implicitHeight: Math.round(root.unit * 8)
        Accessible.role: Accessible.Button
        Accessible.name: "number " + number + ", stake " + stake
        Accessible.onPressAction: root.board.add(pos)
        radius: Theme.radius
        color: Theme.panelRaised
        border.color: position.chip.shown ? Theme.accent : Theme.border
        border.width: position.chip.shown ? 3 : 1

        NumberFace {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: Math.round(root.unit * 0.5)
            height: Math.max(10, parent.height - stakeBox.height - Math.round(root.unit * 1.4))
            width: height
            picture: "s" + (tile.number + 1)
        }
        // The chip marker: shown while the number holds a stake.
        Rectangle {
            objectName: "chip_" + tile.number
            visible: tile.position.chip.shown
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: Math.round(root.unit * 0.5)
            width: Math.round(root.unit * 3)
            height: width
            radius: width / 2
            color: Theme.accent
            border.color: Theme.accentText
            border.width: 2
        }
        // The stake, always shown.
        Rectangle {
            id: stakeBox
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: Math.round(root.unit * 0.4)
            height: Math.round(root.unit * 2.8)
            radius: Theme.radius / 2
            color: tile.stake === "0" ? "#e7e4da" : Theme.suitBlack
            Text {
                objectName: "stake_" + tile.number
                anchors.centerIn: parent
                text: tile.stake
                color: tile.stake === "0" ? "#6b6b6b" : Theme.accent
                font.family: Theme.fontFamily
                font.pixelSize: root.unit * 1.9
                font.bold: true
            }
        }
        MouseArea {
            objectName: "press_" + tile.number
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            pressAndHoldInterval: 600
            onClicked: (mouse) => {
                if (mouse.button === Qt.LeftButton)
                    root.board.add(tile.pos)
            }
            onPressed: (mouse) => {
                if (mouse.button === Qt.RightButton) {
                    Frames.notePress(Qt.RightButton)
                    root.board.remove(tile.pos)
                }
            }
            // On a touch screen a long press takes a chip off, as a right click does. A right
            // button held as long has taken its chip off when it went down.
            onPressAndHold: (mouse) => {
                if (mouse.button !== Qt.LeftButton)
                    return
                Frames.notePress(Qt.RightButton)
                root.board.remove(tile.pos)
            }
        }
    }

    // A group button: a chip on each of its numbers.
    component GroupButton: BoardButton {
        property string op
        property string numbers // "0, 3, 6, 9"
        unit: root.unit
        label: numbers.split(", ").join(" \u00b7 ")
        Accessible.name: "Numbers " + numbers
        Layout.fillWidth: true
        Layout.fillHeight: true
        onActivated: root.board.addGroup(op)
    }

    positionSlot: GridLayout {
        anchors.fill: parent
        columns: 4
        rowSpacing: Math.round(root.unit * 0.6)
        columnSpacing: Math.round(root.unit * 0.6)

        Item { Layout.preferredWidth: Math.round(root.unit * 9); Layout.preferredHeight: Math.round(root.unit * 3.6) }
        GroupButton { objectName: "numbers0369"; op: "AllJocky"; numbers: "0, 3, 6, 9"; Layout.fillHeight: false; Layout.preferredHeight: Math.round(root.unit * 3.6) }
        GroupButton { objectName: "numbers147"; op: "AllQueens"; numbers: "1, 4, 7"; Layout.fillHeight: false; Layout.preferredHeight: Math.round(root.unit * 3.6) }
        GroupButton { objectName: "numbers258"; op: "AllKings"; numbers: "2, 5, 8"; Layout.fillHeight: false; Layout.preferredHeight: Math.round(root.unit * 3.6) }

        GroupButton { objectName: "numbers012"; op: "AllSpread"; numbers: "0, 1, 2"; Layout.fillWidth: false; Layout.preferredWidth: Math.round(root.unit * 9) }
        NumberTile { number: 0; Layout.fillWidth: true; Layout.fillHeight: true }
        NumberTile { number: 1; Layout.fillWidth: true; Layout.fillHeight: true }
        NumberTile { number: 2; Layout.fillWidth: true; Layout.fillHeight: true }
        GroupButton { objectName: "numbers345"; op: "AllDiamond"; numbers: "3, 4, 5"; Layout.fillWidth: false; Layout.preferredWidth: Math.round(root.unit * 9) }
        NumberTile { number: 3; Layout.fillWidth: true; Layout.fillHeight: true }
        NumberTile { number: 4; Layout.fillWidth: true; Layout.fillHeight: true }
        NumberTile { number: 5; Layout.fillWidth: true; Layout.fillHeight: true }
        GroupButton { objectName: "numbers678"; op: "AllClubs"; numbers: "6, 7, 8"; Layout.fillWidth: false; Layout.preferredWidth: Math.round(root.unit * 9) }
        NumberTile { number: 6; Layout.fillWidth: true; Layout.fillHeight: true }
        NumberTile { number: 7; Layout.fillWidth: true; Layout.fillHeight: true }
        NumberTile { number: 8; Layout.fillWidth: true; Layout.fillHeight: true }
        Item { Layout.preferredWidth: Math.round(root.unit * 9); Layout.fillHeight: true }
        NumberTile { number: 9; Layout.fillWidth: true; Layout.fillHeight: true }
        Item { Layout.fillWidth: true; Layout.fillHeight: true }
        Item { Layout.fillWidth: true; Layout.fillHeight: true }
    }
}
