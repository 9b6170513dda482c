import QtQuick
import Terminal

// The terminal's button: large, high-contrast, with a clear pressed and disabled look.
// tone: "accent" for the main action of a screen, "plain" for the others, "danger" for
// leaving the application. u: the screen's size factor.
// Drawn from plain items, so the login screen needs no control library before its first
// frame. Tab reaches it; Space, Return and Enter press it.
Rectangle {
    id: control
    property string text: ""
    property string tone: "plain"
    property real u: 1
    property alias font: caption.font
    readonly property bool down: area.pressed
    readonly property bool hovered: area.containsMouse
    signal clicked()

    readonly property color fill: tone === "accent" ? Theme.accent
                                 : tone === "danger" ? Theme.bad : Theme.panelRaised
    readonly property color ink: tone === "accent" ? Theme.accentText : Theme.text
    readonly property int leftPadding: Math.round(22 * u)
    readonly property int rightPadding: Math.round(22 * u)

    implicitHeight: Math.round(56 * u)
    implicitWidth: Math.max(Math.round(140 * u), caption.implicitWidth + leftPadding + rightPadding)
    radius: Theme.radius
    color: !control.enabled ? Qt.darker(control.fill, 1.8)
         : control.down ? Qt.darker(control.fill, 1.25)
         : control.hovered ? Qt.lighter(control.fill, 1.08) : control.fill
    border.width: control.activeFocus ? 3 : (control.tone === "plain" ? 1 : 0)
    border.color: control.activeFocus ? Theme.text : Theme.border

    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (control.enabled)
                control.clicked()
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.focusable: true
    // A plain item's disabled state does not reach screen readers in Qt 6.4.
    Accessible.description: enabled ? "" : qsTr("unavailable")
    Accessible.onPressAction: if (control.enabled) control.clicked()

    Text {
        id: caption
        anchors.fill: parent
        anchors.leftMargin: control.leftPadding
        anchors.rightMargin: control.rightPadding
        text: control.text
        font.family: Theme.fontFamily
        font.pixelSize: Math.round(Theme.fontNormal * control.u)
        font.bold: control.tone === "accent"
        color: control.ink
        opacity: control.enabled ? 1 : 0.55
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: control.clicked()
    }
}
