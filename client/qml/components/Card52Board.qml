pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Terminal

// The 52-card bet board: the deck in four suit rows (spades, hearts, clubs, diamonds), each
// with its row button in front (a click stakes the row, a right click or a long press takes
// a chip off it), and the thirteen rank buttons above the columns, in the board frame with
// the chips, random picks, ticket actions and purchase labels. Thirteen columns make it
// wider than the other boards: its unit follows 72 parts of the width, and its five random
// picks stand beside the chips.
// board: the card52buttoncon of the scene.
// betButton: the draw screen's BetBtn.
BoardFrame {
    id: root
    implicitWidth: 760
    implicitHeight: 640
    unit: Math.max(7, Math.min(width / 72, height / 64))
    randomCounts: [2, 4, 8, 10, 12]
    randomBesideChips: 5

    readonly property real gap: unit * 0.5

    readonly property var ranks: ["A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"]
    readonly property var rankNames: ["ace", "2", "3", "4", "5", "6", "7", "8", "9", "10", "jack", "queen", "king"]
    readonly property var rankPlurals: ["aces", "2s", "3s", "4s", "5s", "6s", "7s", "8s", "9s", "10s", "jacks", "queens", "kings"]
    // The rows in the board's order, with their buttons' operations.
    readonly property var rows: [
        { suit: "s", name: "spades", symbol: "\u2660", add: "ALLSpread", remove: "ALL_S_R" },
        { suit: "h", name: "hearts", symbol: "\u2665", add: "ALLheart", remove: "ALL_H_R" },
        { suit: "c", name: "clubs", symbol: "\u2663", add: "ALLClubs", remove: "ALL_C_R" },
        { suit: "d", name: "diamonds", symbol: "\u2666", add: "ALLDiamonds", remove: "ALL_D_R" }]

    // One card: its rank and suit, the stake (always shown) and, while it holds one, the
    // chip marker. A click adds a chip; a right click or a long press takes one off.
    component CardTile: Rectangle {
        id: tile
        required property string suit      // "s"
        required property string suitName  // "spades"
        required property string symbol
        required property int rank         // 1 .. 13
        readonly property string pos: suit + rank
        readonly property BetPosition position: root.board.position(pos)
        readonly property string stake: position.text.text
        readonly property bool staked: position.chip.shown
        readonly property bool red: suit === "h" || suit === "d"
        objectName: "card_" + pos
        Accessible.role: Accessible.Button
        Accessible.name: root.rankNames[rank - 1] + " of " + suitName + ", stake " + stake
        Accessible.onPressAction: root.board.add(pos)
        radius: Math.max(3, Theme.radius * 0.6)
        color: Theme.cardFace
        border.color: staked ? Theme.accent : Theme.border
        border.width: staked ? 3 : 1

        Text {
            anchors { top: parent.top; topMargin: tile.height * 0.06; horizontalCenter: parent.horizontalCenter }
            text: root.ranks[tile.rank - 1] + tile.symbol
            color: tile.red ? Theme.suitRed : Theme.suitBlack
            font.family: Theme.fontFamily
            font.bold: true
            font.pixelSize: Math.min(tile.width * 0.36, tile.height * 0.3)
        }
        // The chip marker.
        Rectangle {
            objectName: "chip_" + tile.pos
            visible: tile.staked
            anchors { horizontalCenter: parent.horizontalCenter; verticalCenter: parent.verticalCenter; verticalCenterOffset: Math.round(tile.height * 0.06) }
            width: Math.round(Math.min(tile.width * 0.42, tile.height * 0.24))
            height: width
            radius: width / 2
            color: Theme.accent
            border.color: Theme.accentText
            border.width: 2
        }
        // The stake.
        Rectangle {
            anchors { bottom: parent.bottom; left: parent.left; right: parent.right; margins: 2 }
            height: Math.round(Math.max(root.unit * 2.2, tile.height * 0.26))
            radius: 3
            color: tile.stake === "0" ? "#e7e4da" : Theme.suitBlack
            Text {
                objectName: "stake_" + tile.pos
                anchors.fill: parent
                text: tile.stake
                color: tile.stake === "0" ? "#6b6b6b" : Theme.accent
                font.family: Theme.fontFamily
                font.pixelSize: root.unit * 1.7
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
            }
        }
        MouseArea {
            objectName: "press_" + tile.pos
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
            // On a touch screen a long press takes a chip off, as a right click does; a
            // right button held down has taken its one chip off already.
            onPressAndHold: (mouse) => {
                if (mouse.button === Qt.LeftButton) {
                    Frames.notePress(Qt.RightButton)
                    root.board.remove(tile.pos)
                } else {
                    mouse.accepted = false
                }
            }
        }
    }

    // The rank buttons above the thirteen columns, then a row per suit: its row button and
    // its thirteen cards. One grid, so that every row's cards stand in the columns of the
    // rank buttons (rows of layouts of their own could each share their width out
    // differently).
    positionSlot: GridLayout {
        anchors.fill: parent
        columns: 14
        rowSpacing: Math.round(root.unit * 0.8)
        columnSpacing: Math.round(root.gap)

        Item {
            Layout.row: 0
            Layout.column: 0
            Layout.preferredWidth: Math.round(root.unit * 6)
            Layout.preferredHeight: Math.round(root.unit * 3.6)
        }
        Repeater {
            model: 13
            delegate: BoardButton {
                required property int index
                unit: root.unit
                objectName: "allRank" + (index + 1)
                label: root.ranks[index]
                Accessible.name: "All " + root.rankPlurals[index]
                Layout.row: 0
                Layout.column: index + 1
                Layout.fillWidth: true
                Layout.preferredWidth: 10 // equal shares with the cards below
                Layout.preferredHeight: Math.round(root.unit * 3.6)
                onActivated: root.board.addGroup("ALL_" + (index + 1))
            }
        }
        Repeater {
            model: root.rows
            delegate: BoardButton {
                required property var modelData
                required property int index
                unit: root.unit
                objectName: "allRow_" + modelData.suit
                label: "All " + modelData.symbol
                Accessible.name: "All " + modelData.name
                Accessible.description: qsTr("right click or long press takes a chip off the row")
                takesRemoval: true
                Layout.row: index + 1
                Layout.column: 0
                Layout.preferredWidth: Math.round(root.unit * 6)
                Layout.fillHeight: true
                onActivated: root.board.addGroup(modelData.add)
                onRemoval: root.board.removeRow(modelData.remove)
            }
        }
        Repeater {
            model: root.rows.length * 13
            delegate: CardTile {
                required property int index
                readonly property var row: root.rows[Math.floor(index / 13)]
                suit: row.suit
                suitName: row.name
                symbol: row.symbol
                rank: index % 13 + 1
                Layout.row: Math.floor(index / 13) + 1
                Layout.column: index % 13 + 1
                Layout.fillWidth: true
                Layout.preferredWidth: 10
                Layout.fillHeight: true
            }
        }
    }
}
