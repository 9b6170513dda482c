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
    // As many random-pick buttons as fit beside the chips (four on the narrower boards);
    // more get a row of their own.
    property int randomBesideChips: 4
    readonly property bool randomOwnRow: randomCounts.length > randomBesideChips
    property alias positionSlot: positionArea.data
    readonly property bool buyEnabled: board.BuyBtn.interactable && betButton.interactable

    color: Theme.panel
    radius: Theme.radius
    implicitWidth: 640
    implicitHeight: 680

    // The measure everything on the board is sized in; a board with more positions across
    // or fewer rows divides its width and height otherwise. Sizes and gaps made from it are
    // rounded to whole pixels, so that every box stands on whole pixels (see DrawFrame).
    property real unit: Math.max(8, Math.min(width / 64, height / 70))

    // A random-pick button: the count of positions it stakes.
    component RandomButton: BoardButton {
        required property int modelData
        objectName: "random" + modelData
        unit: root.unit
        label: modelData
        Accessible.name: "Random " + modelData + " " + root.pickNoun
        onActivated: root.board.RandomCard(modelData)
    }

    component RandomLabel: Text {
        text: "Random"
        color: Theme.textDim
        font.family: Theme.fontFamily
        font.pixelSize: Math.max(Theme.fontSmall, root.unit * 1.6)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Math.round(root.unit * 1.2)
        spacing: Math.round(root.unit * 0.8)

        // Price, balance, ticket and win; the printer's state at the right.
        Item {
            Layout.fillWidth: true
            implicitHeight: ticketInfo.implicitHeight
            TicketInfo {
                id: ticketInfo
                anchors { left: parent.left; right: printerIndicator.left; rightMargin: root.unit * 0.8 }
                board: root.board
                unit: root.unit
            }
            PrinterIndicator {
                id: printerIndicator
                anchors { right: parent.right; top: parent.top }
                printer: root.board.printerState
                unit: root.unit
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
            spacing: Math.round(root.unit * 0.8)
            ChipSelector {
                board: root.board
                unit: root.unit
            }
            Item { Layout.fillWidth: true }
            RandomLabel { visible: !root.randomOwnRow }
            Repeater {
                model: root.randomOwnRow ? [] : root.randomCounts
                delegate: RandomButton { Layout.preferredWidth: Math.round(root.unit * 4.2) }
            }
        }
        // More random picks than fit beside the chips: a row of their own.
        RowLayout {
            visible: root.randomOwnRow
            Layout.fillWidth: true
            spacing: Math.round(root.unit * 0.8)
            RandomLabel {}
            Repeater {
                model: root.randomOwnRow ? root.randomCounts : []
                delegate: RandomButton { Layout.fillWidth: true }
            }
        }

        // Ticket actions.
        RowLayout {
            Layout.fillWidth: true
            spacing: Math.round(root.unit * 0.8)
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
                Layout.preferredWidth: Math.round(root.unit * 9)
                Layout.preferredHeight: Math.round(root.unit * 4.4)
            }
            BoardButton {
                unit: root.unit
                objectName: "buyButton"
                label: "BUY"
                highlighted: root.buyEnabled
                enabledState: root.buyEnabled
                Layout.preferredWidth: Math.round(root.unit * 12)
                onActivated: root.board.BuyTicket()
            }
        }

        // While the game server does not answer.
        Text {
            objectName: "offlineNotice"
            Layout.fillWidth: true
            visible: !Connection.online
            text: qsTr("No connection to the game server: a sale may not go through.")
            color: Theme.bad
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(Theme.fontSmall, root.unit * 1.5)
            font.bold: true
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        // A sold ticket that did not reach the printer.
        PrintNotice {
            board: root.board
            unit: root.unit
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? Math.round(root.unit * 3.6) : 0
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
    SaleNotice {
        board: root.board
        unit: root.unit
        anchors.centerIn: parent
        width: Math.round(parent.width * 0.6)
    }

    // The board's keys (F12) and the keys typed so far of a position.
    KeyLegend {
        board: root.board
        unit: root.unit
        anchors.fill: parent
        z: 20
    }
}
