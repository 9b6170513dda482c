pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Terminal

// The 12-card bet board: twelve cards in four suit rows with the suit and rank group
// buttons around them, the chips, random picks, the ticket actions and the purchase labels.
// board: the Card12ButtonController of the scene.
// betButton: the draw screen's BetBtn; buying is possible only while both it and the
// board's own buy button are usable (betting closes shortly before every draw).
Rectangle {
    id: root
    required property Card12ButtonController board
    required property ButtonField betButton
    readonly property bool buyEnabled: board.BuyBtn.interactable && betButton.interactable

    color: Theme.panel
    radius: Theme.radius
    implicitWidth: 640
    implicitHeight: 680

    readonly property real unit: Math.max(8, Math.min(width / 64, height / 70))

    // One card: rank and suit drawn by the terminal, the chip marker and the stake.
    component CardTile: Rectangle {
        id: tile
        property string pos   // "sj"
        readonly property BetPosition position: root.board.position(pos)
        readonly property string rank: pos.charAt(1).toUpperCase()
        readonly property string suitSymbol: ({ s: "\u2660", d: "\u2666", c: "\u2663", h: "\u2665" })[pos.charAt(0)]
        readonly property string suitName: ({ s: "spades", d: "diamonds", c: "clubs", h: "hearts" })[pos.charAt(0)]
        readonly property string rankName: ({ J: "jack", Q: "queen", K: "king" })[rank]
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
            anchors.margins: root.unit * 0.6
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
            anchors.margins: root.unit * 0.5
            width: root.unit * 3.2
            height: width
            radius: width / 2
            color: Theme.accent
            border.color: Theme.accentText
            border.width: 2
            Rectangle {
                anchors.centerIn: parent
                width: parent.width * 0.6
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
            anchors.margins: root.unit * 0.4
            height: root.unit * 2.8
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
            onPressAndHold: (mouse) => {
                Frames.notePress(Qt.RightButton)
                root.board.remove(tile.pos)
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: root.unit * 1.2
        spacing: root.unit * 0.8

        // Price, balance, ticket and win.
        TicketInfo {
            Layout.fillWidth: true
            board: root.board
            unit: root.unit
        }

        // Rank groups above the cards, suit groups beside them.
        GridLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            columns: 4
            rowSpacing: root.unit * 0.6
            columnSpacing: root.unit * 0.6

            Item { Layout.preferredWidth: root.unit * 9; Layout.preferredHeight: root.unit * 3.6 }
            Repeater {
                model: [{ label: "All J", op: "AllJocky", name: "allJacks" },
                        { label: "All Q", op: "AllQueens", name: "allQueens" },
                        { label: "All K", op: "AllKings", name: "allKings" }]
                delegate: BoardButton {
                    unit: root.unit
                    required property var modelData
                    objectName: modelData.name
                    label: modelData.label
                    Accessible.name: modelData.label
                    Layout.fillWidth: true
                    Layout.preferredHeight: root.unit * 3.6
                    onActivated: root.board.addGroup(modelData.op)
                }
            }
            // Each suit row: its group button, then jack, queen, king.
            BoardButton { unit: root.unit; objectName: "allSpades"; label: "All \u2660"; Accessible.name: "All spades"; Layout.preferredWidth: root.unit * 9; Layout.fillHeight: true; onActivated: root.board.AllSpread() }
            CardTile { pos: "sj"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "sq"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "sk"; Layout.fillWidth: true; Layout.fillHeight: true }
            BoardButton { unit: root.unit; objectName: "allDiamonds"; label: "All \u2666"; Accessible.name: "All diamonds"; Layout.preferredWidth: root.unit * 9; Layout.fillHeight: true; onActivated: root.board.AllDiamond() }
            CardTile { pos: "dj"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "dq"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "dk"; Layout.fillWidth: true; Layout.fillHeight: true }
            BoardButton { unit: root.unit; objectName: "allClubs"; label: "All \u2663"; Accessible.name: "All clubs"; Layout.preferredWidth: root.unit * 9; Layout.fillHeight: true; onActivated: root.board.AllClubs() }
            CardTile { pos: "cj"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "cq"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "ck"; Layout.fillWidth: true; Layout.fillHeight: true }
            BoardButton { unit: root.unit; objectName: "allHearts"; label: "All \u2665"; Accessible.name: "All hearts"; Layout.preferredWidth: root.unit * 9; Layout.fillHeight: true; onActivated: root.board.AllHearts() }
            CardTile { pos: "hj"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "hq"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "hk"; Layout.fillWidth: true; Layout.fillHeight: true }
        }

        // Chips.
        RowLayout {
            Layout.fillWidth: true
            spacing: root.unit * 0.8
            ChipSelector {
                board: root.board
                unit: root.unit
            }
            Item { Layout.fillWidth: true }
            Text {
                text: "Random"
                color: Theme.textDim
                font.family: Theme.fontFamily
                font.pixelSize: Math.max(Theme.fontSmall, root.unit * 1.6)
            }
            Repeater {
                model: [2, 4, 8, 10]
                delegate: BoardButton {
                    unit: root.unit
                    required property int modelData
                    objectName: "random" + modelData
                    label: modelData
                    Accessible.name: "Random " + modelData + " cards"
                    Layout.preferredWidth: root.unit * 4.2
                    onActivated: root.board.RandomCard(modelData)
                }
            }
        }

        // Ticket actions.
        RowLayout {
            Layout.fillWidth: true
            spacing: root.unit * 0.8
            BoardButton { unit: root.unit; objectName: "doubleButton"; label: "Double"; Layout.fillWidth: true; onActivated: root.board.Dubble() }
            BoardButton { unit: root.unit; objectName: "clearButton"; label: "Clear"; Layout.fillWidth: true; onActivated: root.board.Clear() }
            BoardButton { unit: root.unit; objectName: "repeatButton"; label: "Repeat"; Layout.fillWidth: true; onActivated: root.board.Repeate() }
            BoardButton {
                unit: root.unit
                objectName: "reprintButton"
                label: "Reprint"
                Layout.fillWidth: true
                enabledState: root.board.RePrintBtn.interactable
                onActivated: root.board.RePrint()
            }
            PrintToggle {
                board: root.board
                unit: root.unit
                Layout.preferredWidth: root.unit * 9
                Layout.preferredHeight: root.unit * 4.4
            }
            BoardButton {
                unit: root.unit
                objectName: "buyButton"
                label: "BUY"
                highlighted: root.buyEnabled
                enabledState: root.buyEnabled
                Layout.preferredWidth: root.unit * 12
                onActivated: root.board.BuyTicket()
            }
        }

        // A sold ticket that did not reach the printer.
        PrintNotice {
            board: root.board
            unit: root.unit
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? root.unit * 3.6 : 0
        }
    }

    // The success notice, shown for a second after a sale.
    SaleNotice {
        board: root.board
        unit: root.unit
        anchors.centerIn: parent
        width: parent.width * 0.6
    }
}
