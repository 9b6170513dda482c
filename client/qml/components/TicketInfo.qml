import QtQuick
import QtQuick.Layouts
import Terminal

// A bet board's purchase labels: the price (or a refusal, in the board's colour for it),
// the balance after a sale, the ticket id and the win.
RowLayout {
    id: info
    required property StakeBoard board
    property real unit: 10
    spacing: Math.round(unit)

    Rectangle {
        Layout.preferredWidth: Math.round(info.unit * 18)
        Layout.preferredHeight: Math.round(info.unit * 5.5)
        radius: Theme.radius
        color: Theme.background
        border.color: Theme.accent
        Text {
            objectName: "ticketPrice"
            Accessible.role: Accessible.StaticText
            Accessible.name: "Ticket price " + text
            anchors.centerIn: parent
            text: info.board.ticketpriceText.text
            color: info.board.ticketpriceText.color
            font.family: Theme.fontFamily
            font.pixelSize: info.unit * 2.8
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
            text: info.board.balanceText.text !== "" ? "Balance " + info.board.balanceText.text : ""
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(Theme.fontSmall, info.unit * 1.7)
        }
        Text {
            objectName: "ticketIdLabel"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: info.board.TicketIDText.text
            color: Theme.textDim
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(Theme.fontSmall, info.unit * 1.6)
        }
        Text {
            objectName: "winAmountLabel"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: info.board.WinamountText.text
            color: Theme.good
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(Theme.fontSmall, info.unit * 1.6)
        }
    }
}
