import QtQuick
import Terminal

// The success notice over a bet board, shown for the second after a sale.
Rectangle {
    id: notice
    required property StakeBoard board
    property real unit: 10
    objectName: "betSuccessNotice"
    Accessible.role: Accessible.AlertMessage
    Accessible.name: "Ticket bought"
    visible: board.betsuccesstext.shown
    height: Math.round(unit * 9)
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
        font.pixelSize: notice.unit * 3.2
        font.bold: true
    }
}
