import QtQuick
import QtQuick.Controls
import Terminal

// A check box sized for a finger and readable at arm's length.
CheckBox {
    id: box
    property real u: 1
    font.family: Theme.fontFamily
    font.pixelSize: Math.round(Theme.fontNormal * u)
    spacing: Math.round(12 * u)
    implicitHeight: Math.max(Math.round(44 * u), implicitContentHeight + topPadding + bottomPadding)
    Accessible.name: text
    indicator: Rectangle {
        x: box.leftPadding
        y: (box.height - height) / 2
        width: Math.round(28 * box.u)
        height: width
        radius: 4
        color: box.checked ? Theme.accent : Theme.background
        border.width: box.visualFocus ? 3 : 1
        border.color: box.visualFocus ? Theme.text : Theme.border
        Text {
            anchors.centerIn: parent
            visible: box.checked
            text: "\u2713"
            color: Theme.accentText
            font.pixelSize: Math.round(parent.height * 0.8)
            font.bold: true
        }
    }
    contentItem: Text {
        leftPadding: box.indicator.width + box.spacing
        text: box.text
        font: box.font
        color: Theme.text
        verticalAlignment: Text.AlignVCenter
    }
}
