pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Terminal

// The bet board of the face-card games: the cards in four suit rows (spades, diamonds,
// clubs, hearts) and one column per rank, with the suit and rank group buttons around
// them, in the board frame with the chips, random picks, ticket actions and purchase
// labels. The 12-card board has the jacks, queens and kings; the 16-card board the aces too.
// board: the scene's board (a Card12ButtonController, a Card16ButtonController).
// betButton: the draw screen's BetBtn.
// ranks: the rank letters of the columns, as the positions end ("j", "q", "k", "a").
BoardFrame {
    id: root
    property var ranks: ["j", "q", "k"]
    readonly property var rankNames: ({ j: "jack", q: "queen", k: "king", a: "ace" })
    // Each rank's group button: its operation and object name.
    readonly property var rankGroups: ({ j: ["AllJocky", "allJacks"], q: ["AllQueens", "allQueens"],
                                         k: ["AllKings", "allKings"], a: ["AllAce", "allAces"] })
    readonly property var suits: [{ letter: "s", name: "spades", symbol: "\u2660", op: "AllSpread" },
                                  { letter: "d", name: "diamonds", symbol: "\u2666", op: "AllDiamond" },
                                  { letter: "c", name: "clubs", symbol: "\u2663", op: "AllClubs" },
                                  { letter: "h", name: "hearts", symbol: "\u2665", op: "AllHearts" }]

    // One card: rank and suit drawn by the terminal, the chip marker and the stake.
    component CardTile: Rectangle {
        id: tile
        property string pos   // "sj"
        readonly property BetPosition position: root.board.position(pos)
        readonly property string rank: pos.charAt(1).toUpperCase()
        readonly property string suitSymbol: ({ s: "\u2660", d: "\u2666", c: "\u2663", h: "\u2665" })[pos.charAt(0)]
        readonly property string suitName: ({ s: "spades", d: "diamonds", c: "clubs", h: "hearts" })[pos.charAt(0)]
        readonly property string rankName: root.rankNames[pos.charAt(1)]
        readonly property bool red: pos.charAt(0) === "d" || pos.charAt(0) === "h"
        readonly property string stake: position.text.text
        objectName: "card_" + pos
        Accessible.role: Accessible.Button
        Accessible.name: rankName + " of " + suitName + ", stake " + stake
        Accessible.onPressAction: root.board.add(pos)
        radius: Theme.radius
        color: Theme.cardFace
        border.color: position.chip.shown ? Theme.accent : Theme.border
        border.width: position.chip.shown ? 3 : 1

        Text {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: Math.round(root.unit * 0.6)
            text: tile.rank + "\n" + tile.suitSymbol
            color: tile.red ? Theme.suitRed : Theme.suitBlack
            font.family: Theme.fontFamily
            font.pixelSize: root.unit * 1.8
            font.bold: true
            lineHeight: 0.9
        }
        Text {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -root.unit * 0.8
            text: tile.suitSymbol
            color: tile.red ? Theme.suitRed : Theme.suitBlack
            font.pixelSize: Math.min(tile.height * 0.45, tile.width * 0.5)
        }
        // The chip marker: shown while the card holds a stake.
        Rectangle {
            objectName: "chip_" + tile.pos
            visible: tile.position.chip.shown
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: Math.round(root.unit * 0.5)
            width: Math.round(root.unit * 3.2)
            height: width
            radius: width / 2
            color: Theme.accent
            border.color: Theme.accentText
            border.width: 2
            Rectangle {
                anchors.centerIn: parent
                width: Math.round(parent.width * 0.6)
                height: width
                radius: width / 2
                color: "transparent"
                border.color: Theme.accentText
                border.width: 1
            }
        }
        // The stake, always shown.
        Rectangle {
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: Math.round(root.unit * 0.4)
            height: Math.round(root.unit * 2.8)
            radius: Theme.radius / 2
            color: tile.stake === "0" ? "#e7e4da" : Theme.suitBlack
            Text {
                objectName: "stake_" + tile.pos
                anchors.centerIn: parent
                text: tile.stake
                color: tile.stake === "0" ? "#6b6b6b" : Theme.accent
                font.family: Theme.fontFamily
                font.pixelSize: root.unit * 1.9
                font.bold: true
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
            // On a touch screen a long press takes a chip off, as a right click does.
            // A right button held as long has taken its chip off when it went down.
            onPressAndHold: (mouse) => {
                if (mouse.button !== Qt.LeftButton)
                    return
                Frames.notePress(Qt.RightButton)
                root.board.remove(tile.pos)
            }
        }
    }

    // Rank groups above the cards, suit groups beside them: one grid, so that every row's
    // cards stand in the same columns as the rank buttons above them (rows of layouts of
    // their own could each share their width out differently). Row 0 holds the rank
    // buttons, row 1 + i suit i: its group button, then its cards rank by rank.
    positionSlot: GridLayout {
        id: cards
        anchors.fill: parent
        columns: root.ranks.length + 1
        rowSpacing: Math.round(root.unit * 0.6)
        columnSpacing: Math.round(root.unit * 0.6)

        Item {
            Layout.row: 0
            Layout.column: 0
            Layout.preferredWidth: Math.round(root.unit * 9)
            Layout.preferredHeight: Math.round(root.unit * 3.6)
        }
        Repeater {
            model: root.ranks
            delegate: BoardButton {
                unit: root.unit
                required property string modelData
                required property int index
                objectName: root.rankGroups[modelData][1]
                label: "All " + modelData.toUpperCase()
                Accessible.name: label
                Layout.row: 0
                Layout.column: index + 1
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: Math.round(root.unit * 3.6)
                onActivated: root.board.addGroup(root.rankGroups[modelData][0])
            }
        }
        Repeater {
            model: root.suits
            delegate: BoardButton {
                required property var modelData
                required property int index
                unit: root.unit
                objectName: "all" + modelData.name.charAt(0).toUpperCase() + modelData.name.substring(1)
                label: "All " + modelData.symbol
                Accessible.name: "All " + modelData.name
                Layout.row: index + 1
                Layout.column: 0
                Layout.preferredWidth: Math.round(root.unit * 9)
                Layout.fillHeight: true
                onActivated: root.board.addGroup(modelData.op)
            }
        }
        Repeater {
            model: root.suits.length * root.ranks.length
            delegate: CardTile {
                required property int index
                readonly property int suitIndex: Math.floor(index / root.ranks.length)
                readonly property int rankIndex: index % root.ranks.length
                pos: root.suits[suitIndex].letter + root.ranks[rankIndex]
                Layout.row: suitIndex + 1
                Layout.column: rankIndex + 1
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
            }
        }
    }
}
