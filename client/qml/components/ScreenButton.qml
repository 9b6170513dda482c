import QtQuick
import Terminal

// A button of a draw screen's top bar. usable: false shows it unavailable and ignores
// presses.
Rectangle {
    id: btn
    property string label: ""
    property bool usable: true
    property real u: 1 // the screen's size factor
    signal pressed()

    implicitWidth: Math.max(Math.round(96 * u), caption.implicitWidth + Math.round(28 * u))
    implicitHeight: Math.round(48 * u)
    radius: Theme.radius
    color: !usable ? Theme.panel : (area.pressed ? Qt.darker(Theme.accent, 1.2) : Theme.accent)
    border.color: Theme.border
    opacity: usable ? 1 : 0.55
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: usable ? "" : qsTr("unavailable") // a plain item's disabled state does not reach screen readers
    Accessible.onPressAction: if (usable) btn.pressed()

    Text {
        id: caption
        anchors.centerIn: parent
        text: btn.label
        color: btn.usable ? Theme.accentText : Theme.textDim
        font.family: Theme.fontFamily
        font.bold: true
        font.pixelSize: Math.round(Theme.fontNormal * btn.u)
    }
    MouseArea { id: area; anchors.fill: parent; enabled: btn.usable; onClicked: btn.pressed() }
}
