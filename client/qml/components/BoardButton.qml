import QtQuick
import Terminal

// A labelled action button of a bet board. unit: the board's size unit.
Rectangle {
    id: btn
    property string label
    property bool highlighted: false
    property bool enabledState: true
    property real unit: 10
    signal activated()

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
    implicitHeight: unit * 4.4
    implicitWidth: unit * 6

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
        onClicked: btn.activated()
    }
}
