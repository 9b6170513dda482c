import QtQuick
import Terminal

// A notice of a draw screen (last chance, betting closed), as wide as the column it
// stands in. u: the screen's size factor.
Rectangle {
    id: notice
    property alias label: noticeText.text
    property color ink: Theme.accentText
    property real u: 1

    width: parent ? parent.width : 0
    height: noticeText.implicitHeight + Math.round(20 * u)
    radius: Theme.radius
    Accessible.role: Accessible.AlertMessage
    Accessible.name: label

    Text {
        id: noticeText
        anchors.centerIn: parent
        width: parent.width - 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        font.pixelSize: Math.round(Theme.fontLarge * notice.u)
        font.bold: true
        font.family: Theme.fontFamily
        color: notice.ink
    }
}
