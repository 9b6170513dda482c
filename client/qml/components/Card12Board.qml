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

    // A labelled action button of the board.
    component BoardButton: Rectangle {
        id: btn
        property string label
        property bool highlighted: false
        property bool enabledState: true
        signal activated()
        // Unusable buttons are disabled items. Qt 6.4 does not pass a plain item's disabled
        // state on to screen readers, so the description says it.
        enabled: enabledState
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.description: enabledState ? "" : qsTr("unavailable")
        Accessible.onPressAction: if (enabledState) activated()
        radius: Theme.radius
        color: !enabledState ? Qt.darker(Theme.panelRaised, 1.4)
              : highlighted ? Theme.accent
              : area.pressed ? Qt.lighter(Theme.panelRaised, 1.3) : Theme.panelRaised
        border.color: highlighted ? Theme.accent : Theme.border
        border.width: 1
        opacity: enabledState ? 1 : 0.55
        implicitHeight: root.unit * 4.4
        implicitWidth: root.unit * 6
        Text {
            anchors.fill: parent
            anchors.margins: 4
            text: btn.label
            color: btn.highlighted ? Theme.accentText : Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(Theme.fontSmall, root.unit * 1.7)
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            fontSizeMode: Text.Fit
            minimumPixelSize: 10
        }
        MouseArea {
            id: area
            anchors.fill: parent
            enabled: btn.enabledState
            onClicked: btn.activated()
        }
    }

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
        RowLayout {
            Layout.fillWidth: true
            spacing: root.unit
            Rectangle {
                Layout.preferredWidth: root.unit * 18
                Layout.preferredHeight: root.unit * 5.5
                radius: Theme.radius
                color: Theme.background
                border.color: Theme.accent
                Text {
                    objectName: "ticketPrice"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Ticket price " + text
                    anchors.centerIn: parent
                    text: root.board.ticketpriceText.text
                    color: root.board.ticketpriceText.color
                    font.family: Theme.fontFamily
                    font.pixelSize: root.unit * 2.8
                    font.bold: true
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "balanceLabel"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: root.board.balanceText.text !== "" ? "Balance " + root.board.balanceText.text : ""
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Math.max(Theme.fontSmall, root.unit * 1.7)
                }
                Text {
                    objectName: "ticketIdLabel"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: root.board.TicketIDText.text
                    color: Theme.textDim
                    font.family: Theme.fontFamily
                    font.pixelSize: Math.max(Theme.fontSmall, root.unit * 1.6)
                }
                Text {
                    objectName: "winAmountLabel"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: root.board.WinamountText.text
                    color: Theme.good
                    font.family: Theme.fontFamily
                    font.pixelSize: Math.max(Theme.fontSmall, root.unit * 1.6)
                }
            }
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
            BoardButton { objectName: "allSpades"; label: "All \u2660"; Accessible.name: "All spades"; Layout.preferredWidth: root.unit * 9; Layout.fillHeight: true; onActivated: root.board.AllSpread() }
            CardTile { pos: "sj"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "sq"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "sk"; Layout.fillWidth: true; Layout.fillHeight: true }
            BoardButton { objectName: "allDiamonds"; label: "All \u2666"; Accessible.name: "All diamonds"; Layout.preferredWidth: root.unit * 9; Layout.fillHeight: true; onActivated: root.board.AllDiamond() }
            CardTile { pos: "dj"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "dq"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "dk"; Layout.fillWidth: true; Layout.fillHeight: true }
            BoardButton { objectName: "allClubs"; label: "All \u2663"; Accessible.name: "All clubs"; Layout.preferredWidth: root.unit * 9; Layout.fillHeight: true; onActivated: root.board.AllClubs() }
            CardTile { pos: "cj"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "cq"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "ck"; Layout.fillWidth: true; Layout.fillHeight: true }
            BoardButton { objectName: "allHearts"; label: "All \u2665"; Accessible.name: "All hearts"; Layout.preferredWidth: root.unit * 9; Layout.fillHeight: true; onActivated: root.board.AllHearts() }
            CardTile { pos: "hj"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "hq"; Layout.fillWidth: true; Layout.fillHeight: true }
            CardTile { pos: "hk"; Layout.fillWidth: true; Layout.fillHeight: true }
        }

        // Chips.
        RowLayout {
            Layout.fillWidth: true
            spacing: root.unit * 0.8
            Text {
                text: "Chip"
                color: Theme.textDim
                font.family: Theme.fontFamily
                font.pixelSize: Math.max(Theme.fontSmall, root.unit * 1.6)
            }
            Repeater {
                model: [5, 10, 50, 100, 500]
                delegate: Rectangle {
                    id: chip
                    required property int modelData
                    readonly property bool selected: root.board.chipMarker(modelData).shown
                    objectName: "chip" + modelData
                    Accessible.role: Accessible.Button
                    Accessible.name: "Chip " + modelData + (selected ? ", selected" : "")
                    Accessible.onPressAction: root.board.setchipvalue(modelData)
                    Layout.preferredWidth: root.unit * 4.8
                    Layout.preferredHeight: root.unit * 4.8
                    radius: width / 2
                    color: selected ? Theme.accent : Theme.panelRaised
                    border.color: selected ? Theme.text : Theme.border
                    border.width: selected ? 3 : 1
                    Text {
                        anchors.centerIn: parent
                        text: chip.modelData
                        color: chip.selected ? Theme.accentText : Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: root.unit * 1.8
                        font.bold: true
                    }
                    MouseArea { anchors.fill: parent; onClicked: root.board.setchipvalue(chip.modelData) }
                }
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
            BoardButton { objectName: "doubleButton"; label: "Double"; Layout.fillWidth: true; onActivated: root.board.Dubble() }
            BoardButton { objectName: "clearButton"; label: "Clear"; Layout.fillWidth: true; onActivated: root.board.Clear() }
            BoardButton { objectName: "repeatButton"; label: "Repeat"; Layout.fillWidth: true; onActivated: root.board.Repeate() }
            BoardButton {
                objectName: "reprintButton"
                label: "Reprint"
                Layout.fillWidth: true
                enabledState: root.board.RePrintBtn.interactable
                onActivated: root.board.RePrint()
            }
            Rectangle {
                id: printBox
                objectName: "printCheckBox"
                readonly property bool checked: root.board.PrinterOn
                Accessible.role: Accessible.CheckBox
                Accessible.name: "Print tickets"
                Accessible.checkable: true
                Accessible.checked: checked
                Accessible.onToggleAction: root.board.Toggelprint(!checked)
                Accessible.onPressAction: root.board.Toggelprint(!checked)
                Layout.preferredWidth: root.unit * 9
                Layout.preferredHeight: root.unit * 4.4
                color: "transparent"
                Row {
                    anchors.centerIn: parent
                    spacing: root.unit * 0.6
                    Rectangle {
                        width: root.unit * 2.6
                        height: width
                        radius: 4
                        color: printBox.checked ? Theme.good : "transparent"
                        border.color: Theme.text
                        border.width: 2
                        Text {
                            anchors.centerIn: parent
                            visible: printBox.checked
                            text: "\u2713"
                            color: Theme.background
                            font.pixelSize: root.unit * 2
                            font.bold: true
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Print"
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Math.max(Theme.fontSmall, root.unit * 1.7)
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: root.board.Toggelprint(!printBox.checked) }
            }
            BoardButton {
                objectName: "buyButton"
                label: "BUY"
                highlighted: root.buyEnabled
                enabledState: root.buyEnabled
                Layout.preferredWidth: root.unit * 12
                onActivated: root.board.BuyTicket()
            }
        }

        // A sold ticket that did not reach the printer.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? root.unit * 3.6 : 0
            visible: root.board.printNotice.text !== ""
            radius: Theme.radius
            color: Theme.bad
            Text {
                objectName: "printNotice"
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                anchors.fill: parent
                anchors.margins: 4
                text: root.board.printNotice.text
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Math.max(Theme.fontSmall, root.unit * 1.5)
                font.bold: true
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignHCenter
                fontSizeMode: Text.Fit
                minimumPixelSize: 10
            }
        }

        // A purchase whose answer was lost, as the server settles it.
        StatusLine {
            objectName: "saleNotice"
            Layout.fillWidth: true
            field: root.board.saleNotice
            font.pixelSize: Math.max(Theme.fontSmall, root.unit * 1.5)
        }
    }

    // The success notice, shown for a second after a sale.
    Rectangle {
        objectName: "betSuccessNotice"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: "Ticket bought"
        visible: root.board.betsuccesstext.shown
        anchors.centerIn: parent
        width: parent.width * 0.6
        height: root.unit * 9
        radius: Theme.radius
        color: Theme.good
        border.color: Theme.text
        border.width: 2
        z: 10
        Text {
            anchors.centerIn: parent
            text: "Ticket bought"
            color: Theme.background
            font.family: Theme.fontFamily
            font.pixelSize: root.unit * 3.2
            font.bold: true
        }
    }
}
