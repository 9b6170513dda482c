import QtQuick
import Terminal

// The login screen: the application's name, version and the server's notice on the left,
// the sign-in form on the right; the alert window over everything after a refusal.
// Plain items only: the first screen loads no control library.
Rectangle {
    id: root
    objectName: "loginScreen"
    color: Theme.background

    required property Authentication auth

    // Size factor: 1 at 1280x720, larger on bigger screens, never so small that text
    // stops being readable on a landscape phone.
    readonly property real u: Math.max(0.72, Math.min(width / 1280, height / 720, 1.6))
    readonly property bool narrow: width < height

    // Brand and notice.
    Rectangle {
        id: brand
        objectName: "brandPanel"
        color: Theme.panel
        anchors.left: parent.left
        anchors.top: parent.top
        width: root.narrow ? parent.width : Math.round(parent.width * 0.42)
        height: root.narrow ? Math.round(parent.height * 0.3) : parent.height

        Rectangle {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 3
            color: Theme.accent
            visible: !root.narrow
        }

        // A notice longer than the panel scrolls; it is shown whole, never cut.
        Flickable {
            id: brandArea
            objectName: "brandArea"
            anchors.fill: parent
            anchors.rightMargin: root.narrow ? 0 : 3
            contentWidth: width
            contentHeight: Math.max(height, brandColumn.implicitHeight + 2 * brandColumn.margin)
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: brandColumn
                readonly property int margin: Math.round(48 * root.u)
                x: margin
                width: brandArea.width - 2 * margin
                y: Math.max(margin, Math.round((brandArea.height - implicitHeight) / 2))
                spacing: Math.round(14 * root.u)

                Text {
                    objectName: "suits"
                    text: "\u2660 \u2665 \u2666 \u2663"
                    color: Theme.accent
                    font.pixelSize: Math.round(Theme.fontHuge * root.u)
                    Accessible.ignored: true
                }
                Text {
                    objectName: "appName"
                    width: parent.width
                    text: qsTr("Retail Terminal")
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Math.round(Theme.fontHuge * root.u)
                    font.bold: true
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "appVersion"
                    text: qsTr("Version %1").arg(AppInfo.version)
                    color: Theme.textDim
                    font.family: Theme.fontFamily
                    font.pixelSize: Math.round(Theme.fontNormal * root.u)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Rectangle {
                    width: parent.width
                    height: noticeText.text === "" ? 0 : noticeText.implicitHeight + Math.round(28 * root.u)
                    visible: noticeText.text !== ""
                    radius: Theme.radius
                    color: Theme.panelRaised
                    border.color: Theme.border
                    Text {
                        id: noticeText
                        objectName: "notice"
                        x: Math.round(14 * root.u)
                        y: x
                        width: parent.width - 2 * x
                        text: root.auth.notice.text
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Math.round(Theme.fontNormal * root.u)
                        wrapMode: Text.WordWrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: qsTr("Notice: %1").arg(text)
                    }
                }
            }
        }

        // Where the view stands in a notice longer than the panel; dragging it scrolls.
        Rectangle {
            id: noticeScroll
            objectName: "noticeScroll"
            readonly property real travel: brandArea.height - height
            readonly property real overflow: brandArea.contentHeight - brandArea.height
            visible: overflow > 0
            anchors.right: brandArea.right
            anchors.rightMargin: Math.round(4 * root.u)
            y: brandArea.y + (overflow > 0 ? travel * brandArea.contentY / overflow : 0)
            width: Math.round(8 * root.u)
            height: Math.max(Math.round(32 * root.u), brandArea.height * brandArea.height / Math.max(1, brandArea.contentHeight))
            radius: width / 2
            color: Theme.border
            Accessible.role: Accessible.ScrollBar
            Accessible.name: qsTr("Scroll the notice")
            MouseArea {
                property real grab: 0
                anchors.fill: parent
                anchors.margins: -Math.round(8 * root.u)
                onPressed: (mouse) => { grab = mouse.y }
                onPositionChanged: (mouse) => {
                    const top = noticeScroll.y - brandArea.y + mouse.y - grab
                    const at = Math.max(0, Math.min(1, top / Math.max(1, noticeScroll.travel)))
                    brandArea.contentY = at * noticeScroll.overflow
                }
            }
        }
    }

    // The sign-in form; it scrolls when the screen is too short for it.
    Flickable {
        id: formArea
        anchors.left: root.narrow ? parent.left : brand.right
        anchors.right: parent.right
        anchors.top: root.narrow ? brand.bottom : parent.top
        anchors.bottom: parent.bottom
        contentHeight: Math.max(height, form.implicitHeight + 2 * form.y)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: form
            width: Math.min(formArea.width - Math.round(64 * root.u), Math.round(480 * root.u))
            x: Math.round((formArea.width - width) / 2)
            y: Math.max(Math.round(24 * root.u), Math.round((formArea.height - implicitHeight) / 2))
            spacing: Math.round(18 * root.u)

            // The update offer stays once shown.
            Rectangle {
                id: updateWindow
                objectName: "update_window"
                width: parent.width
                visible: root.auth.update_window.shown
                height: visible ? updateRow.implicitHeight + Math.round(24 * root.u) : 0
                radius: Theme.radius
                color: Theme.panelRaised
                border.color: Theme.accent
                border.width: 2
                Accessible.role: Accessible.AlertMessage
                Accessible.name: updateText.text
                Row {
                    id: updateRow
                    anchors.fill: parent
                    anchors.margins: Math.round(12 * root.u)
                    spacing: Math.round(12 * root.u)
                    Text {
                        id: updateText
                        width: parent.width - updateButton.width - parent.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("A newer version of the terminal is available.")
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Math.round(Theme.fontNormal * root.u)
                        wrapMode: Text.WordWrap
                        Accessible.ignored: true
                    }
                    ActionButton {
                        id: updateButton
                        objectName: "updateButton"
                        u: root.u
                        tone: "accent"
                        text: qsTr("Update")
                        onClicked: root.auth.OnUpdateButtonClicked()
                    }
                }
            }

            Text {
                objectName: "formTitle"
                text: qsTr("Sign in")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Math.round(Theme.fontLarge * root.u)
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            EntryField {
                id: userField
                objectName: "username"
                width: parent.width
                u: root.u
                caption: qsTr("User name")
                text: root.auth.username.text
                onEdited: (t) => { root.auth.username.text = t }
                onAccepted: passField.field.forceActiveFocus()
                Component.onCompleted: field.forceActiveFocus()
            }

            EntryField {
                id: passField
                objectName: "password"
                width: parent.width
                u: root.u
                caption: qsTr("Password")
                secret: true
                text: root.auth.password.text
                onEdited: (t) => { root.auth.password.text = t }
                onAccepted: loginButton.clicked()
            }

            TickBox {
                id: remember
                objectName: "rem"
                u: root.u
                text: qsTr("Remember password")
                checked: root.auth.rem.checked
                onToggled: root.auth.rem.checked = checked
            }

            ActionButton {
                id: loginButton
                objectName: "LoginBtn"
                width: parent.width
                u: root.u
                tone: "accent"
                text: enabled ? qsTr("Log in") : qsTr("Logging in\u2026")
                Accessible.name: qsTr("Log in")
                enabled: root.auth.LoginBtn.interactable
                onClicked: root.auth.OnLoginButtonClicked()
            }

            // The only sign of a server that is down, slow or behind a wrong certificate:
            // a failed login shows nothing else.
            ConnectionIndicator {
                u: root.u
                anchors.horizontalCenter: parent.horizontalCenter
            }

            Text {
                id: errorText
                objectName: "errormsg"
                width: parent.width
                text: root.auth.errormsg.text
                visible: text !== ""
                color: Theme.bad
                font.family: Theme.fontFamily
                font.pixelSize: Math.round(Theme.fontNormal * root.u)
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Server said: %1").arg(text)
            }
        }
    }

    // The alert window: dims the screen and holds the refusal until it is closed.
    Rectangle {
        id: alertWindow
        objectName: "alertwindow"
        anchors.fill: parent
        visible: root.auth.alertwindow.shown
        color: "#b0000000"
        z: 10
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Login refused")
        onVisibleChanged: if (visible) alertClose.forceActiveFocus()

        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons } // nothing behind it reacts

        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - Math.round(48 * root.u), Math.round(560 * root.u))
            height: alertColumn.implicitHeight + Math.round(56 * root.u)
            radius: Theme.radius
            color: Theme.panel
            border.color: Theme.bad
            border.width: 2

            Column {
                id: alertColumn
                anchors.centerIn: parent
                width: parent.width - Math.round(56 * root.u)
                spacing: Math.round(22 * root.u)
                Text {
                    objectName: "alertText"
                    width: parent.width
                    // Shown exactly as the controller gives it, leading blank included.
                    text: root.auth.alertText.text
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Math.round(Theme.fontLarge * root.u)
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                ActionButton {
                    id: alertClose
                    objectName: "alertClose"
                    anchors.horizontalCenter: parent.horizontalCenter
                    u: root.u
                    tone: "accent"
                    text: qsTr("OK")
                    Accessible.name: qsTr("Close the alert")
                    onClicked: {
                        root.auth.CloseAlert()
                        passField.field.forceActiveFocus()
                    }
                }
            }
        }
    }
}
