import QtQuick
import QtQuick.Layouts
import "components"

// The 12-card screen: the countdown and draw details, the wheel with the result, the
// strip of recent results on the left; the bet board on the right; notices, the won
// window and the loading overlays above them.
Rectangle {
    id: screen
    objectName: "card12Screen"
    color: Theme.background
    readonly property var draw: App.scene ? App.scene.controller("draw") : null
    readonly property var wheel: App.scene ? App.scene.controller("wheel") : null
    readonly property var board: App.scene ? App.scene.controller("board") : null
    readonly property real pad: Math.max(8, height * 0.015)

    // A labelled text the agent reads at arm's length.
    component Label: Text {
        property var field: null
        text: field ? field.text : ""
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontNormal
        Accessible.role: Accessible.StaticText
        Accessible.name: objectName + ": " + text
    }
    component ScreenButton: Rectangle {
        id: btn
        property string label: ""
        property bool usable: true
        signal pressed()
        implicitWidth: Math.max(110, caption.implicitWidth + 32)
        implicitHeight: 48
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
            font.pixelSize: Theme.fontNormal
        }
        MouseArea { id: area; anchors.fill: parent; enabled: btn.usable; onClicked: btn.pressed() }
    }

    // Top bar: the way back, the agent, the draw id and the clock, sound and history.
    Rectangle {
        id: topBar
        objectName: "topBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Math.max(64, screen.height * 0.1)
        color: Theme.panel
        RowLayout {
            anchors.fill: parent
            anchors.margins: screen.pad
            spacing: screen.pad * 2
            ScreenButton {
                objectName: "backToLobby"
                label: qsTr("\u2190 Lobby")
                onPressed: if (draw) draw.gotoMenu()
            }
            Column {
                Label { objectName: "username"; field: draw ? draw.username : null; font.bold: true }
                Label { objectName: "balance"; field: draw ? draw.balance : null; color: Theme.accent; font.pixelSize: Theme.fontLarge; font.bold: true }
            }
            Label {
                objectName: "boxwintext"
                field: draw ? draw.boxwintext : null
                color: Theme.good
                font.pixelSize: Theme.fontLarge
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "gameidcanvas"
                visible: draw ? draw.gameidcanvas.shown : false
                color: Theme.panelRaised
                radius: Theme.radius
                Layout.preferredHeight: parent.height
                Layout.preferredWidth: gameIdCol.implicitWidth + 24
                Column {
                    id: gameIdCol
                    anchors.centerIn: parent
                    Text { text: qsTr("Game ID"); color: Theme.textDim; font.pixelSize: Theme.fontSmall; font.family: Theme.fontFamily }
                    Label { objectName: "gameid"; field: draw ? draw.gameid : null; font.bold: true; font.pixelSize: Theme.fontLarge }
                }
            }
            Label { objectName: "Clock"; field: draw ? draw.Clock : null; horizontalAlignment: Text.AlignHCenter; color: Theme.textDim }
            Item { Layout.fillWidth: true }
            ScreenButton {
                id: soundToggle
                objectName: "soundToggle"
                property bool on: draw ? draw.backgroundsound.playing : false
                label: on ? qsTr("\u266B Music on") : qsTr("\u266B Music off")
                onPressed: if (draw) draw.SoundControll(true)
            }
            ScreenButton {
                objectName: "historyButton"
                label: qsTr("History")
                onPressed: if (draw) draw.Openhistory()
            }
        }
    }

    // Left half: countdown, wheel, result, strip.
    Item {
        id: left
        anchors { left: parent.left; top: topBar.bottom; bottom: parent.bottom; margins: screen.pad }
        width: (screen.width - screen.pad * 3) / 2

        Rectangle {
            id: timerBox
            objectName: "timercanvas"
            visible: draw ? draw.timercanvas.shown : false
            anchors { left: parent.left; top: parent.top }
            width: parent.width * 0.3
            height: timerCol.implicitHeight + 16
            radius: Theme.radius
            color: Theme.panel
            Column {
                id: timerCol
                anchors.centerIn: parent
                spacing: 4
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: qsTr("Draw in"); color: Theme.textDim; font.pixelSize: Theme.fontSmall; font.family: Theme.fontFamily }
                Label {
                    objectName: "timer"
                    anchors.horizontalCenter: parent.horizontalCenter
                    field: draw ? draw.timer : null
                    font.pixelSize: Theme.fontHuge
                    font.bold: true
                    color: draw && !draw.BetBtn.interactable ? Theme.bad : Theme.accent
                }
                Label { objectName: "nextdraw"; anchors.horizontalCenter: parent.horizontalCenter; field: draw ? draw.nextdraw : null; horizontalAlignment: Text.AlignHCenter; font.pixelSize: Theme.fontSmall }
            }
        }

        PickerWheelView {
            id: wheelView
            objectName: "pickerWheel"
            wheel: screen.wheel
            anchors { top: parent.top; horizontalCenter: parent.horizontalCenter; horizontalCenterOffset: parent.width * 0.12 }
            width: Math.min(parent.width * 0.74, strip.y - 8)
            height: width
        }

        Rectangle {
            objectName: "resultcanvas"
            visible: draw ? draw.resultcanvas.shown || (wheel && wheel.spinning) : false
            anchors { left: parent.left; top: timerBox.bottom; topMargin: screen.pad }
            width: timerBox.width
            height: resultCol.implicitHeight + 16
            radius: Theme.radius
            color: Theme.panel
            Column {
                id: resultCol
                anchors.centerIn: parent
                spacing: 4
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: qsTr("Result"); color: Theme.textDim; font.pixelSize: Theme.fontSmall; font.family: Theme.fontFamily }
                Label {
                    objectName: "resultText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    field: draw ? draw.resultText : null
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Theme.fontLarge
                    font.bold: true
                }
                Label { objectName: "livedrawtime"; anchors.horizontalCenter: parent.horizontalCenter; field: draw ? draw.livedrawtime : null; horizontalAlignment: Text.AlignHCenter; font.pixelSize: Theme.fontSmall; color: Theme.textDim }
            }
        }

        // The strip of recent results, newest first.
        Rectangle {
            id: strip
            objectName: "resultStrip"
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Recent results")
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: Math.max(110, screen.height * 0.2)
            radius: Theme.radius
            color: Theme.panel
            Row {
                anchors.centerIn: parent
                spacing: (strip.width - 8 * cellWidth) / 9
                readonly property real cellWidth: Math.min(strip.width / 9, (strip.height - 40) * 0.72)
                Repeater {
                    model: draw ? draw.resultImages.length : 0
                    Column {
                        required property int index
                        spacing: 2
                        width: parent.cellWidth
                        CardFace {
                            objectName: "r" + (index + 1)
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: parent.width
                            height: width * 1.4
                            picture: draw.resultImages[index].picture
                            border.color: index === 0 ? Theme.accent : "#c9c3b3"
                            border.width: index === 0 ? 3 : 1
                        }
                        Label { objectName: "t" + (index + 1); field: draw.resultCaptions[index]; anchors.horizontalCenter: parent.horizontalCenter; font.pixelSize: Theme.fontSmall; color: Theme.textDim }
                        Label { objectName: "x" + (index + 1); field: draw.resultMultipliers[index]; anchors.horizontalCenter: parent.horizontalCenter; font.pixelSize: Theme.fontSmall; font.bold: true; color: Theme.accent }
                    }
                }
            }
        }

        // The wheel's own loading overlay while the results are asked for.
        Rectangle {
            objectName: "LOADINGcHECKTIME"
            visible: draw ? draw.LOADINGcHECKTIME.shown && !draw.LoadingWindoww.shown : false
            anchors.centerIn: wheelView
            width: wheelView.width * 0.5
            height: 90
            radius: Theme.radius
            color: "#cc0f1a2b"
            Column {
                anchors.centerIn: parent
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: qsTr("Drawing…"); color: Theme.text; font.pixelSize: Theme.fontNormal; font.family: Theme.fontFamily }
                Label { objectName: "loadtimer"; anchors.horizontalCenter: parent.horizontalCenter; field: draw ? draw.loadtimer : null; font.pixelSize: Theme.fontLarge; font.bold: true }
            }
        }
    }

    // Right half: the bet board with the bet button.
    Item {
        id: right
        anchors { right: parent.right; top: topBar.bottom; bottom: parent.bottom; margins: screen.pad }
        width: left.width
        // The board's buy button is the screen's bet button: usable only while the board
        // has no purchase in flight and betting is open (BetBtn).
        Card12Board {
            objectName: "card12Board"
            board: screen.board
            betButton: draw ? draw.BetBtn : null
            anchors.fill: parent
        }
    }

    // Notices.
    component Notice: Rectangle {
        property alias label: noticeText.text
        width: noticeText.implicitWidth + 48
        height: noticeText.implicitHeight + 20
        radius: Theme.radius
        Accessible.role: Accessible.AlertMessage
        Accessible.name: label
        Text { id: noticeText; anchors.centerIn: parent; font.pixelSize: Theme.fontLarge; font.bold: true; font.family: Theme.fontFamily; color: Theme.accentText }
    }
    Notice {
        objectName: "LastChanceWindow"
        anchors.horizontalCenter: left.horizontalCenter
        y: topBar.height + screen.height * 0.04
        visible: draw ? draw.LastChanceWindow.shown : false
        color: Theme.accent
        label: qsTr("Last chance to bet!")
    }
    Notice {
        objectName: "ResultShowText"
        anchors.horizontalCenter: left.horizontalCenter
        y: topBar.height + screen.height * 0.04
        visible: draw ? draw.ResultShowText.shown : false
        color: Theme.bad
        label: qsTr("Betting closed")
    }

    // The won window.
    Rectangle {
        objectName: "WonAlertWindow"
        visible: draw ? draw.WonAlertWindow.shown : false
        anchors.centerIn: parent
        width: Math.max(360, screen.width * 0.32)
        height: width * 0.45
        radius: Theme.radius * 2
        color: Theme.panelRaised
        border.color: Theme.good
        border.width: 4
        z: 40
        Accessible.role: Accessible.AlertMessage
        Accessible.name: draw ? draw.alertwinText.text : ""
        Label {
            objectName: "alertwinText"
            anchors.centerIn: parent
            field: draw ? draw.alertwinText : null
            color: draw && draw.alertwinText.color.a > 0 ? draw.alertwinText.color : Theme.good
            font.pixelSize: Theme.fontHuge
            font.bold: true
        }
    }

    HistoryWindow {
        objectName: "historyWindow"
        history: App.scene ? App.scene.controller("history") : null
        window: draw ? draw.HistoryWindow : null
        anchors.fill: parent
        z: 50
    }

    // The loading overlay that covers the screen until the first result is in.
    Rectangle {
        objectName: "LoadingWindoww"
        visible: draw ? draw.LoadingWindoww.shown : true
        anchors.fill: parent
        color: "#e60f1a2b"
        z: 60
        Accessible.role: Accessible.AlertMessage
        Accessible.name: qsTr("Loading")
        MouseArea { anchors.fill: parent } // nothing underneath takes input meanwhile
        Column {
            anchors.centerIn: parent
            spacing: 12
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: qsTr("Vodev 12"); color: Theme.accent; font.pixelSize: Theme.fontHuge; font.bold: true; font.family: Theme.fontFamily }
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: qsTr("Loading the next draw…"); color: Theme.text; font.pixelSize: Theme.fontLarge; font.family: Theme.fontFamily }
        }
    }
}
