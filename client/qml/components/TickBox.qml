import QtQuick
import Terminal

// A check box sized for a finger and readable at arm's length. toggled() follows a change
// the agent made (a press, Space, or a screen reader's toggle), not one a binding made.
// Drawn from plain items, like ActionButton.
Item {
    id: box
    property string text: ""
    property bool checked: false
    property real u: 1
    property alias font: label.font
    readonly property int spacing: Math.round(12 * u)
    signal toggled()

    function toggle() {
        checked = !checked
        toggled()
    }

    implicitWidth: indicator.width + spacing + label.implicitWidth
    implicitHeight: Math.max(Math.round(44 * u), label.implicitHeight)

    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space) {
            event.accepted = true
            if (box.enabled)
                box.toggle()
        }
    }

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.focusable: true
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: if (box.enabled) box.toggle()
    Accessible.onToggleAction: if (box.enabled) box.toggle()

    Rectangle {
        id: indicator
        anchors.verticalCenter: parent.verticalCenter
        width: Math.round(28 * box.u)
        height: width
        radius: 4
        color: box.checked ? Theme.accent : Theme.background
        border.width: box.activeFocus ? 3 : 1
        border.color: box.activeFocus ? Theme.text : Theme.border
        Text {
            anchors.centerIn: parent
            visible: box.checked
            text: "\u2713"
            color: Theme.accentText
            font.pixelSize: Math.round(parent.height * 0.8)
            font.bold: true
            Accessible.ignored: true
        }
    }
    Text {
        id: label
        anchors.left: indicator.right
        anchors.leftMargin: box.spacing
        anchors.verticalCenter: parent.verticalCenter
        text: box.text
        font.family: Theme.fontFamily
        font.pixelSize: Math.round(Theme.fontNormal * box.u)
        color: Theme.text
        opacity: box.enabled ? 1 : 0.55
        Accessible.ignored: true
    }
    MouseArea {
        anchors.fill: parent
        onClicked: box.toggle()
    }
}
