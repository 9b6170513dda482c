pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Terminal

// What every bet board shows around its positions: the price with the purchase labels
// above them; the chips, the random picks and the ticket actions with BUY below them; the
// notice of a ticket that did not print, and the success notice. A game's board fills it
// with its positions and their group buttons (positionSlot, an item filling the space
// between the two).
// board: the scene's bet board.
// betButton: the draw screen's bet button; buying is possible only while both it and the
// board's own buy button are usable (betting closes shortly before every draw).
Rectangle {
    id: root
    required property StakeBoard board
    required property ButtonField betButton
    // The random picks the board offers, and what one picks ("Random 4 cards").
    property var randomCounts: [2, 4, 8, 10]
    property string pickNoun: "cards"
    // Up to four random-pick buttons fit beside the chips; more get a row of their own.
    readonly property bool randomOwnRow: randomCounts.length > 4
    property alias positionSlot: positionArea.data
    readonly property bool buyEnabled: board.BuyBtn.interactable && betButton.interactable

    color: Theme.panel
    radius: Theme.radius
    implicitWidth: 640
    implicitHeight: 680

    readonly property real unit: Math.max(8, Math.min(width / 64, height / 70))

    // A random-pick button: the count of positions it stakes.
    component RandomButton: BoardButton {
        required property int modelData
        objectName: "random" + modelData
        unit: root.unit
        label: modelData
        Accessible.name: "Random " + modelData + " " + root.pickNoun
        onActivated: root.board.RandomCard(modelData)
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

        // The positions with their group buttons.
        Item {
            id: positionArea
            objectName: "positionArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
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
                visible: !root.randomOwnRow
                text: "Random"
                color: Theme.textDim
                font.family: Theme.fontFamily
                font.pixelSize: Math.max(Theme.fontSmall, root.unit * 1.6)
            }
            Repeater {
                model: root.randomOwnRow ? [] : root.randomCounts
                delegate: RandomButton { Layout.preferredWidth: root.unit * 4.2 }
            }
        }
        // More random picks than fit beside the chips: a row of their own.
        RowLayout {
            visible: root.randomOwnRow
            Layout.fillWidth: true
            spacing: root.unit * 0.8
            Text {
                text: "Random"
                color: Theme.textDim
                font.family: Theme.fontFamily
                font.pixelSize: Math.max(Theme.fontSmall, root.unit * 1.6)
            }
            Repeater {
                model: root.randomOwnRow ? root.randomCounts : []
                delegate: RandomButton { Layout.fillWidth: true }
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
