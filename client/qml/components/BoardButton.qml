import QtQuick
import Terminal

// A labelled action button of a bet board, sized in the board's unit. A button that also
// takes a removal (a row button) does so on a right click, or on a long press on a touch
// screen: one removal per press, never a second one for a right button held down.
Rectangle {
    id: btn
    property string label
    property bool highlighted: false
    property bool enabledState: true
    property real unit: 10
    property bool takesRemoval: false
    signal activated()
    signal removal()

    // Unusable buttons are disabled items. Qt 6.4 does not pass a plain item's disabled
    // state on to screen readers, so the description says it.
    enabled: enabledState
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: enabledState ? "" : qsTr("unavailable")
    Accessible.onPressAction: if (enabledState) activated()
    radius: Theme.radius
    color: !enabledState ? Qt.darker(Theme.panelRaised, 1.4)
          : highlighted ? Theme.accent
          : area.pressed ? Qt.lighter(Theme.panelRaised, 1.3) : Theme.panelRaised
    border.color: highlighted ? Theme.accent : Theme.border
    border.width: 1
    opacity: enabledState ? 1 : 0.55
    implicitHeight: Math.round(unit * 4.4)
    implicitWidth: Math.round(unit * 6)
    Text {
        anchors.fill: parent
        anchors.margins: 4
        text: btn.label
        color: btn.highlighted ? Theme.accentText : Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Math.max(Theme.fontSmall, btn.unit * 1.7)
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        fontSizeMode: Text.Fit
        minimumPixelSize: 10
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: btn.enabledState
        acceptedButtons: btn.takesRemoval ? Qt.LeftButton | Qt.RightButton : Qt.LeftButton
        pressAndHoldInterval: 600
        onClicked: (mouse) => {
            if (mouse.button === Qt.LeftButton)
                btn.activated()
        }
        onPressed: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                Frames.notePress(Qt.RightButton)
                btn.removal()
            }
        }
        onPressAndHold: (mouse) => {
            if (btn.takesRemoval && mouse.button === Qt.LeftButton) {
                Frames.notePress(Qt.RightButton)
                btn.removal()
            } else {
                mouse.accepted = false // a plain button: the press still clicks
            }
        }
    }
}
