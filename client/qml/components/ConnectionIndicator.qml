import QtQuick
import Terminal

// Whether the game server answers: a dot and a word, with the cause while it does not.
// Read from the answers the screens get anyway; it asks the server nothing itself.
// u: the screen's size factor.
Rectangle {
    id: indicator
    objectName: "connectionIndicator"
    property real u: 1
    readonly property bool online: Connection.online

    implicitWidth: Math.ceil(row.implicitWidth) + Math.round(20 * u)
    implicitHeight: Math.round(34 * u)
    radius: height / 2
    color: Theme.panelRaised
    border.color: online ? Theme.border : Theme.bad
    border.width: online ? 1 : 2
    Accessible.role: Accessible.StaticText
    Accessible.name: Connection.accessibleName
    Accessible.description: Connection.reason

    Row {
        id: row
        // From the left on a whole pixel: centred, the text's fractional width would put the
        // dot between pixels.
        anchors.left: parent.left
        anchors.leftMargin: Math.round(10 * indicator.u)
        anchors.verticalCenter: parent.verticalCenter
        spacing: Math.round(8 * indicator.u)
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.round(12 * indicator.u)
            height: width
            radius: width / 2
            color: indicator.online ? Theme.good : Theme.bad
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: indicator.online ? qsTr("Online")
                                   : (Connection.reason === "" ? qsTr("Offline") : qsTr("Offline: %1").arg(Connection.reason))
            color: indicator.online ? Theme.textDim : Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Math.round(Theme.fontSmall * indicator.u)
            font.bold: !indicator.online
            Accessible.ignored: true
        }
    }
}
