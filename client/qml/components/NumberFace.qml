import QtQuick
import Terminal

// A number ball drawn by the terminal: the digit of a Number picture ("s1" is 0 ... "s10"
// is 9), or of digit directly; nothing set shows an empty ball.
Rectangle {
    id: ball
    property string picture: ""
    property int digit: picture.length > 1 && picture[0] === "s" ? parseInt(picture.substring(1)) - 1 : -1
    readonly property bool shown: digit >= 0 && digit <= 9
    // Even and odd numbers in two colours, so neighbours on a strip tell apart at a glance.
    readonly property color ink: digit % 2 === 0 ? Theme.suitBlack : Theme.suitRed

    implicitWidth: 60
    implicitHeight: 60
    radius: Math.min(width, height) / 2
    antialiasing: true
    color: shown ? Theme.cardFace : Theme.panelRaised
    border.color: shown ? ink : Theme.border
    border.width: Math.max(1, Math.min(width, height) * 0.06)
    Accessible.role: Accessible.Graphic
    Accessible.name: shown ? qsTr("number %1").arg(digit) : qsTr("no number")

    Text {
        anchors.centerIn: parent
        visible: ball.shown
        text: ball.digit
        color: ball.ink
        font.family: Theme.fontFamily
        font.bold: true
        font.pixelSize: Math.min(ball.width, ball.height) * 0.6
    }
}
