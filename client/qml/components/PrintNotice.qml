import QtQuick
import Terminal

// Says so when a sold ticket (or its duplicate) did not reach the printer; takes no room
// otherwise. Give it its height in the layout as `visible ? unit * 3.6 : 0`.
Rectangle {
    id: notice
    required property StakeBoard board
    property real unit: 10
    visible: board.printNotice.text !== ""
    radius: Theme.radius
    color: Theme.bad
    Text {
        objectName: "printNotice"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        anchors.fill: parent
        anchors.margins: 4
        text: notice.board.printNotice.text
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Math.max(Theme.fontSmall, notice.unit * 1.5)
        font.bold: true
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        fontSizeMode: Text.Fit
        minimumPixelSize: 10
    }
}
