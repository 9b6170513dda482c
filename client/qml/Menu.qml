pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Terminal

// The lobby: greeting and window controls along the top, the games the agent may play as
// large tiles, and the password change beside them.
Rectangle {
    id: root
    objectName: "menuScreen"
    color: Theme.background

    required property LobbyMenu menu

    readonly property real u: Math.max(0.72, Math.min(width / 1280, height / 720, 1.6))
    readonly property int gap: Math.round(20 * u)
    readonly property bool stacked: width < Math.round(1000 * u)

    // A game tile: a large button with the game's name and what it draws.
    component GameTile: Button {
        id: tile
        property string subtitle: ""
        property string glyphs: ""
        property color glyphColor: Theme.accent
        implicitWidth: Math.round(250 * root.u)
        implicitHeight: Math.round(170 * root.u)
        Accessible.name: text
        Accessible.description: subtitle
        contentItem: Item {
            implicitHeight: childrenRect.height
            Column {
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                spacing: Math.round(6 * root.u)
                Text {
                    width: parent.width
                    text: tile.glyphs
                    color: tile.glyphColor
                    font.pixelSize: Math.round(Theme.fontLarge * root.u)
                    horizontalAlignment: Text.AlignHCenter
                }
                Text {
                    width: parent.width
                    text: tile.text
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Math.round(Theme.fontLarge * root.u)
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: tile.subtitle
                    color: Theme.textDim
                    font.family: Theme.fontFamily
                    font.pixelSize: Math.max(12, Math.round(Theme.fontSmall * root.u))
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
            }
        }
        padding: Math.round(16 * root.u)
        background: Rectangle {
            radius: Theme.radius * 1.5
            color: tile.down ? Qt.darker(Theme.panelRaised, 1.3)
                 : tile.hovered ? Qt.lighter(Theme.panelRaised, 1.12) : Theme.panelRaised
            border.width: tile.visualFocus ? 3 : 2
            border.color: tile.visualFocus ? Theme.text : (tile.hovered ? Theme.accent : Theme.border)
        }
    }

    // Top bar.
    Rectangle {
        id: topBar
        objectName: "topBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Math.round(84 * root.u)
        color: Theme.panel

        Text {
            id: greeting
            objectName: "username"
            anchors.left: parent.left
            anchors.leftMargin: root.gap
            anchors.right: barButtons.left
            anchors.rightMargin: root.gap
            anchors.verticalCenter: parent.verticalCenter
            text: root.menu.username.text
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Math.round(Theme.fontLarge * root.u)
            font.bold: true
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Row {
            id: barButtons
            anchors.right: parent.right
            anchors.rightMargin: root.gap
            anchors.verticalCenter: parent.verticalCenter
            spacing: Math.round(10 * root.u)
            ConnectionIndicator {
                u: root.u
                anchors.verticalCenter: parent.verticalCenter
            }
            ActionButton {
                objectName: "windowedButton"
                u: root.u
                text: qsTr("Windowed")
                onClicked: root.menu.Minimize()
            }
            ActionButton {
                objectName: "fullScreenButton"
                u: root.u
                text: qsTr("Full screen")
                onClicked: root.menu.Maximized()
            }
            ActionButton {
                objectName: "logoutButton"
                u: root.u
                text: qsTr("Log out")
                onClicked: root.menu.Exit()
            }
            ActionButton {
                objectName: "quitButton"
                u: root.u
                tone: "danger"
                text: qsTr("Quit")
                onClicked: root.menu.ExitNow()
            }
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 3
            color: Theme.accent
        }
    }

    Flickable {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        contentHeight: Math.max(height, content.implicitHeight + 2 * root.gap)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Item {
            id: content
            x: root.gap
            y: root.gap
            width: body.width - 2 * root.gap
            implicitHeight: root.stacked ? games.implicitHeight + root.gap + passwordPanel.height
                                         : Math.max(games.implicitHeight, passwordPanel.height)

            // Games.
            Column {
                id: games
                objectName: "gamesPanel"
                width: root.stacked ? parent.width : parent.width - passwordPanel.width - root.gap
                spacing: Math.round(14 * root.u)

                Text {
                    objectName: "gamesTitle"
                    text: qsTr("Choose a game")
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Math.round(Theme.fontLarge * root.u)
                    font.bold: true
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                Flow {
                    id: tiles
                    width: parent.width
                    spacing: root.gap
                    // Four across when they fit, else two by two, so no tile is left alone on a row.
                    readonly property int fit: Math.floor((width + spacing) / (Math.round(230 * root.u) + spacing))
                    readonly property int perRow: fit >= 4 ? 4 : (fit >= 2 ? 2 : 1)
                    readonly property int tileWidth: Math.floor((width - (perRow - 1) * spacing) / perRow)

                    GameTile {
                        objectName: "cardbtn12"
                        width: tiles.tileWidth
                        visible: root.menu.cardbtn12.shown
                        text: qsTr("Vodev 12")
                        subtitle: qsTr("12 face cards")
                        glyphs: "J Q K"
                        onClicked: root.menu.Card12()
                    }
                    GameTile {
                        objectName: "cardbtn16"
                        width: tiles.tileWidth
                        visible: root.menu.cardbtn16.shown
                        text: qsTr("16 Card")
                        subtitle: qsTr("Face cards and aces")
                        glyphs: "J Q K A"
                        onClicked: root.menu.Card16()
                    }
                    GameTile {
                        objectName: "cardbtn52"
                        width: tiles.tileWidth
                        text: qsTr("52 Card")
                        subtitle: qsTr("A full deck")
                        glyphs: "\u2660 \u2665 \u2666 \u2663"
                        onClicked: root.menu.Card52()
                    }
                    GameTile {
                        objectName: "numberbtn"
                        width: tiles.tileWidth
                        visible: root.menu.numberbtn.shown
                        text: qsTr("Number")
                        subtitle: qsTr("Numbers 0 to 9")
                        glyphs: "0 \u2013 9"
                        onClicked: root.menu.Number()
                    }
                }

                Text {
                    objectName: "gamesChecking"
                    width: parent.width
                    visible: !root.menu.gamesChecked
                    text: qsTr("Checking which games are open for you\u2026")
                    color: Theme.textDim
                    font.family: Theme.fontFamily
                    font.pixelSize: Math.round(Theme.fontNormal * root.u)
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            // Password change.
            Rectangle {
                id: passwordPanel
                objectName: "passwordPanel"
                x: root.stacked ? 0 : parent.width - width
                y: root.stacked ? games.implicitHeight + root.gap : 0
                width: root.stacked ? parent.width : Math.round(380 * root.u)
                height: passColumn.implicitHeight + 2 * root.gap
                radius: Theme.radius
                color: Theme.panel
                border.color: Theme.border
                Accessible.role: Accessible.Grouping
                Accessible.name: qsTr("Your password")

                Column {
                    id: passColumn
                    x: root.gap
                    y: root.gap
                    width: parent.width - 2 * root.gap
                    spacing: Math.round(14 * root.u)

                    Text {
                        objectName: "passwordTitle"
                        text: qsTr("Your password")
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Math.round(Theme.fontLarge * root.u)
                        font.bold: true
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    EntryField {
                        id: oldField
                        objectName: "oldpass"
                        width: parent.width
                        u: root.u
                        caption: qsTr("Current password")
                        secret: true
                        text: root.menu.oldpass.text
                        onEdited: (t) => { root.menu.oldpass.text = t }
                        onAccepted: newField.field.forceActiveFocus()
                    }
                    EntryField {
                        id: newField
                        objectName: "newpass"
                        width: parent.width
                        u: root.u
                        caption: qsTr("New password")
                        secret: true
                        text: root.menu.newpass.text
                        onEdited: (t) => { root.menu.newpass.text = t }
                        onAccepted: changeButton.clicked()
                    }
                    ActionButton {
                        id: changeButton
                        objectName: "changeButton"
                        width: parent.width
                        u: root.u
                        tone: "accent"
                        text: qsTr("Change password")
                        onClicked: root.menu.Change()
                    }
                    Text {
                        objectName: "passStatus"
                        width: parent.width
                        text: root.menu.passStatus.text
                        visible: text !== ""
                        color: root.menu.passStatus.color
                        font.family: Theme.fontFamily
                        font.pixelSize: Math.round(Theme.fontNormal * root.u)
                        wrapMode: Text.WordWrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: qsTr("Password change: %1").arg(text)
                    }
                }
            }
        }
    }
}
