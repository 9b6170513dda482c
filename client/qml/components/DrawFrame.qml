pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Terminal

// What every draw screen shares: the top bar (the way back to the lobby, the agent and the
// balance, the win, the draw id, the clock, music and history), the game's part with the
// countdown, the result, the notices and the strip of recent results around the wheel,
// the board's part, the won window, the history window and the loading overlay. A game's
// screen fills it with its wheel (wheelSlot) and its board (boardSlot); its strip slots
// come from the screen's draw cycle, drawn by stripSlot.
//
// Nothing the frame shows covers the wheel: the countdown, result and notices stand in a
// column beside it and the won window over the board. The loading overlay covers the game
// and the board, never the top bar, so Lobby and History stay in reach while it shows.
Rectangle {
    id: frame
    required property DrawCycle draw
    required property PickerWheel wheel
    required property HistoryController history

    // The game's name, on the loading overlay ("Vodev 12").
    property string title: ""
    // The wheel and the board the screen shows; each fills its area.
    property alias wheelSlot: wheelArea.data
    property alias boardSlot: boardArea.data
    // Draws one strip slot: a StripSlot (its root needs `required property int index`) with
    // the slot's picture. The default draws card faces ("s1".."s16").
    property Component stripSlot: cardSlot
    // Rows of the strip: one for eight slots, two for sixteen.
    property int stripRows: draw.resultImages.length > 8 ? 2 : 1
    // The board's share of the width; the game takes the rest (a board of many cards takes more).
    property real boardShare: 0.5
    // Notices of the screen's own (Notice items), shown with the frame's in the notice
    // column beside the wheel.
    property alias moreNotices: noticeColumn.data
    // The names the won window's fields go by on this screen.
    property string wonWindowName: "WonAlertWindow"
    property string wonTextName: "alertwinText"
    property string wonBoxTextName: "boxwintext"

    readonly property real pad: Math.max(8, height * 0.015)
    // Size factor of the texts: 1 at 1280x720, smaller on a 1024x600 panel, larger at 1080p.
    readonly property real u: Math.max(0.72, Math.min(width / 1280, height / 720, 1.6))

    color: Theme.background

    Component {
        id: cardSlot
        StripSlot {
            id: slot
            draw: frame.draw
            CardFace {
                anchors.fill: parent
                picture: slot.image.picture
                border.color: slot.newest ? Theme.accent : "#c9c3b3"
                border.width: slot.newest ? 3 : 1
            }
        }
    }

    // A box of the info column: a caption above what it holds.
    component InfoBox: Rectangle {
        property alias caption: captionText.text
        default property alias content: body.data
        width: parent ? parent.width : 0
        height: captionText.implicitHeight + body.implicitHeight + 24
        radius: Theme.radius
        color: Theme.panel
        Text {
            id: captionText
            anchors { top: parent.top; topMargin: 8; horizontalCenter: parent.horizontalCenter }
            color: Theme.textDim
            font.pixelSize: Math.round(Theme.fontSmall * frame.u)
            font.family: Theme.fontFamily
        }
        Column {
            id: body
            anchors { top: captionText.bottom; topMargin: 4; left: parent.left; right: parent.right }
            spacing: 4
        }
    }

    // Top bar.
    Rectangle {
        id: topBar
        objectName: "topBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Math.max(64, frame.height * 0.1)
        color: Theme.panel
        RowLayout {
            anchors.fill: parent
            anchors.margins: frame.pad
            spacing: frame.pad * 1.5
            ScreenButton {
                objectName: "backToLobby"
                u: frame.u
                label: qsTr("\u2190 Lobby")
                onPressed: frame.draw.gotoMenu()
            }
            Column {
                Layout.minimumWidth: 0
                FieldLabel { objectName: "username"; field: frame.draw.username; font.bold: true; font.pixelSize: Math.round(Theme.fontNormal * frame.u) }
                FieldLabel { objectName: "balance"; field: frame.draw.balance; color: Theme.accent; font.pixelSize: Math.round(Theme.fontLarge * frame.u); font.bold: true }
            }
            FieldLabel {
                objectName: frame.wonBoxTextName
                field: frame.draw.wonBoxText
                color: Theme.good
                font.pixelSize: Math.round(Theme.fontLarge * frame.u)
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "gameidcanvas"
                visible: frame.draw.gameidcanvas.shown
                color: Theme.panelRaised
                radius: Theme.radius
                Layout.preferredHeight: parent.height
                Layout.preferredWidth: gameIdCol.implicitWidth + 24
                Column {
                    id: gameIdCol
                    anchors.centerIn: parent
                    Text { text: qsTr("Game ID"); color: Theme.textDim; font.pixelSize: Math.round(Theme.fontSmall * frame.u); font.family: Theme.fontFamily }
                    FieldLabel { objectName: "gameid"; field: frame.draw.gameid; font.bold: true; font.pixelSize: Math.round(Theme.fontLarge * frame.u) }
                }
            }
            FieldLabel { objectName: "Clock"; field: frame.draw.Clock; horizontalAlignment: Text.AlignHCenter; color: Theme.textDim; font.pixelSize: Math.round(Theme.fontNormal * frame.u) }
            Item { Layout.fillWidth: true }
            ConnectionIndicator { u: frame.u }
            ScreenButton {
                objectName: "soundToggle"
                u: frame.u
                readonly property bool on: frame.draw.backgroundsound.playing
                label: on ? qsTr("\u266B Music on") : qsTr("\u266B Music off")
                onPressed: frame.draw.SoundControll(true)
            }
            ScreenButton {
                objectName: "historyButton"
                u: frame.u
                label: qsTr("History")
                onPressed: frame.draw.Openhistory()
            }
        }
    }

    // The game's part: the info column beside the wheel, the strip below them.
    Item {
        id: gameArea
        objectName: "gameArea"
        anchors { left: parent.left; top: topBar.bottom; bottom: parent.bottom; margins: frame.pad }
        width: (frame.width - frame.pad * 3) * (1 - frame.boardShare)

        Column {
            id: info
            objectName: "infoColumn"
            anchors { left: parent.left; top: parent.top }
            width: Math.max(150, gameArea.width * 0.26)
            spacing: frame.pad

            // The countdown, or after the draw moment the loading countdown, in its place.
            InfoBox {
                objectName: "timercanvas"
                visible: frame.draw.timercanvas.shown
                caption: qsTr("Draw in")
                FieldLabel {
                    objectName: "timer"
                    anchors.horizontalCenter: parent.horizontalCenter
                    field: frame.draw.timer
                    font.pixelSize: Math.round(Theme.fontHuge * frame.u)
                    font.bold: true
                    color: !frame.draw.BetBtn.interactable ? Theme.bad : Theme.accent
                }
                FieldLabel { objectName: "nextdraw"; anchors.horizontalCenter: parent.horizontalCenter; field: frame.draw.nextdraw; horizontalAlignment: Text.AlignHCenter; font.pixelSize: Math.round(Theme.fontSmall * frame.u) }
            }
            InfoBox {
                objectName: "loadingCountdown"
                visible: !frame.draw.timercanvas.shown
                caption: qsTr("Drawing")
                FieldLabel {
                    objectName: "loadtimer"
                    anchors.horizontalCenter: parent.horizontalCenter
                    field: frame.draw.loadtimer
                    font.pixelSize: Math.round(Theme.fontHuge * frame.u)
                    font.bold: true
                }
            }
            InfoBox {
                objectName: "resultcanvas"
                visible: frame.draw.resultcanvas.shown && !frame.wheel.spinning
                caption: qsTr("Result")
                FieldLabel {
                    objectName: "resultText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    field: frame.draw.resultText
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Math.round(Theme.fontLarge * frame.u)
                    font.bold: true
                }
                FieldLabel { objectName: "livedrawtime"; anchors.horizontalCenter: parent.horizontalCenter; field: frame.draw.livedrawtime; horizontalAlignment: Text.AlignHCenter; font.pixelSize: Math.round(Theme.fontSmall * frame.u); color: Theme.textDim }
            }
            Column {
                id: noticeColumn
                width: parent.width
                spacing: frame.pad
                Notice {
                    u: frame.u
                    objectName: "LastChanceWindow"
                    visible: frame.draw.LastChanceWindow.shown
                    color: Theme.accent
                    label: qsTr("Last chance to bet!")
                }
                Notice {
                    u: frame.u
                    objectName: "ResultShowText"
                    visible: frame.draw.ResultShowText.shown
                    color: Theme.bad
                    ink: Theme.text
                    label: qsTr("Betting closed")
                }
                // The wheel's own overlay: waiting for the draw's time and result.
                Notice {
                    u: frame.u
                    objectName: "LOADINGcHECKTIME"
                    visible: frame.draw.loadingCheck !== null && frame.draw.loadingCheck.shown && !frame.draw.LoadingWindoww.shown
                    color: Theme.panelRaised
                    ink: Theme.text
                    label: qsTr("Waiting for the draw\u2026")
                }
            }
        }

        // The wheel, as large as the space beside the info column allows.
        Item {
            id: wheelArea
            objectName: "wheelArea"
            readonly property real side: Math.min(gameArea.width - info.width - frame.pad, strip.y - frame.pad)
            x: info.width + frame.pad + (gameArea.width - info.width - frame.pad - side) / 2
            y: 0
            width: side
            height: side
        }

        // The strip of recent results, newest first.
        Rectangle {
            id: strip
            objectName: "resultStrip"
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Recent results")
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: Math.max(110, frame.height * 0.2) * (frame.stripRows > 1 ? 1.6 : 1)
            radius: Theme.radius
            color: Theme.panel
            Grid {
                id: slots
                readonly property int count: frame.draw.resultImages.length
                readonly property int perRow: Math.ceil(count / frame.stripRows)
                // A slot is a picture 1.4 times as high as wide and three small lines.
                readonly property real cellWidth: Math.min(strip.width / (perRow + 1),
                                                           (strip.height / frame.stripRows - 12 - 3 * Theme.fontSmall * 1.3) / 1.4)
                anchors.centerIn: parent
                columns: perRow
                columnSpacing: (strip.width - perRow * cellWidth) / (perRow + 1)
                rowSpacing: 4
                Repeater {
                    model: slots.count
                    delegate: frame.stripSlot
                    onItemAdded: (index, item) => item.width = Qt.binding(() => slots.cellWidth)
                }
            }
        }
    }

    // The board's part.
    Item {
        id: boardArea
        objectName: "boardArea"
        anchors { right: parent.right; top: topBar.bottom; bottom: parent.bottom; margins: frame.pad }
        width: (frame.width - frame.pad * 3) * frame.boardShare
    }

    // The won window, over the board: the wheel keeps showing the result.
    Rectangle {
        objectName: frame.wonWindowName
        visible: frame.draw.wonWindow.shown
        x: boardArea.x + (boardArea.width - width) / 2
        y: boardArea.y + (boardArea.height - height) / 2
        width: Math.min(boardArea.width, Math.max(360, frame.width * 0.32))
        height: width * 0.45
        radius: Theme.radius * 2
        color: Theme.panelRaised
        border.color: Theme.good
        border.width: 4
        z: 40
        Accessible.role: Accessible.AlertMessage
        Accessible.name: frame.draw.wonText.text
        FieldLabel {
            objectName: frame.wonTextName
            anchors.centerIn: parent
            field: frame.draw.wonText
            color: frame.draw.wonText.color.a > 0 ? frame.draw.wonText.color : Theme.good
            font.pixelSize: Math.round(Theme.fontHuge * frame.u)
            font.bold: true
        }
    }

    // The loading overlay: over the game and the board until the first result is in; the
    // top bar stays usable.
    Rectangle {
        objectName: "LoadingWindoww"
        visible: frame.draw.LoadingWindoww.shown
        anchors { left: parent.left; right: parent.right; top: topBar.bottom; bottom: parent.bottom }
        color: "#e60f1a2b"
        z: 60
        Accessible.role: Accessible.AlertMessage
        Accessible.name: qsTr("Loading")
        MouseArea { anchors.fill: parent } // nothing underneath takes input meanwhile
        Column {
            anchors.centerIn: parent
            spacing: 12
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: frame.title; color: Theme.accent; font.pixelSize: Math.round(Theme.fontHuge * frame.u); font.bold: true; font.family: Theme.fontFamily }
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: qsTr("Loading the next draw\u2026"); color: Theme.text; font.pixelSize: Math.round(Theme.fontLarge * frame.u); font.family: Theme.fontFamily }
        }
    }

    // The history window, over everything, the loading overlay too.
    HistoryWindow {
        history: frame.history
        anchors.fill: parent
        z: 70
    }
}
