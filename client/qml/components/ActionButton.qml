import QtQuick
import QtQuick.Controls
import Terminal

// The terminal's button: large, high-contrast, with a clear pressed and disabled look.
// tone: "accent" for the main action of a screen, "plain" for the others, "danger" for
// leaving the application. u: the screen's size factor.
Button {
    id: control
    property string tone: "plain"
    property real u: 1

    implicitHeight: Math.round(56 * u)
    implicitWidth: Math.max(Math.round(140 * u), contentItem.implicitWidth + leftPadding + rightPadding)
    leftPadding: Math.round(22 * u)
    rightPadding: Math.round(22 * u)
    font.family: Theme.fontFamily
    font.pixelSize: Math.round(Theme.fontNormal * u)
    font.bold: tone === "accent"
    Accessible.name: text

    readonly property color fill: tone === "accent" ? Theme.accent
                                 : tone === "danger" ? Theme.bad : Theme.panelRaised
    readonly property color ink: tone === "accent" ? Theme.accentText : Theme.text

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.ink
        opacity: control.enabled ? 1 : 0.55
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: Theme.radius
        color: !control.enabled ? Qt.darker(control.fill, 1.8)
             : control.down ? Qt.darker(control.fill, 1.25)
             : control.hovered ? Qt.lighter(control.fill, 1.08) : control.fill
        border.width: control.visualFocus ? 3 : (control.tone === "plain" ? 1 : 0)
        border.color: control.visualFocus ? Theme.text : Theme.border
    }
}
