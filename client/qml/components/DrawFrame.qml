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
    // The strip's longest caption, which sets how many lines the captions take.
    readonly property string longestCaption: {
        let longest = ""
        for (let i = 0; i < draw.resultCaptions.length; ++i) {
            const t = draw.resultCaptions[i].text
            if (t.length > longest.length)
                longest = t
        }
        return longest
    }
    // The board's share of the width; the game takes the rest (a board of many cards takes more).
    property real boardShare: 0.5
    // Notices of the screen's own (Notice items), shown with the frame's in the notice
    // column beside the wheel.
    property alias moreNotices: noticeColumn.data
    // The names the won window's fields go by on this screen.
    property string wonWindowName: "WonAlertWindow"
    property string wonTextName: "alertwinText"
    property string wonBoxTextName: "boxwintext"

    // Every box stands on whole pixels, so the measures are rounded: the software renderer
    // repaints only what changed, and a rounded box drawn at a fraction of a pixel can lose
    // its first row or column where such a repaint ends, leaving a line of what was there
    // before (a notice that has gone).
    readonly property int pad: Math.round(Math.max(8, height * 0.015))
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
        height: Math.ceil(captionText.implicitHeight + body.implicitHeight) + 24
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
        height: Math.round(Math.max(64, frame.height * 0.1))
        color: Theme.panel
        RowLayout {
            anchors.fill: parent
            anchors.margins: frame.pad
            spacing: Math.round(frame.pad * 1.5)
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
                Layout.preferredWidth: Math.ceil(gameIdCol.implicitWidth) + 24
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
        width: Math.round((frame.width - frame.pad * 3) * (1 - frame.boardShare))

        Column {
            id: info
            objectName: "infoColumn"
            anchors { left: parent.left; top: parent.top }
            width: Math.round(Math.max(150, gameArea.width * 0.26))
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
            readonly property int side: Math.min(gameArea.width - info.width - frame.pad, strip.y - frame.pad)
            x: info.width + frame.pad + Math.floor((gameArea.width - info.width - frame.pad - side) / 2)
            y: 0
            width: side
            height: side
        }

        // The strip of recent results, newest first. Each slot has a column of the strip's
        // width to itself, and its texts that whole width: a caption too wide for one line
        // there takes two ("07:39" over "PM"), and the picture gives up the room for it.
        Rectangle {
            id: strip
            objectName: "resultStrip"
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Recent results")
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: Math.round(Math.max(110, frame.height * 0.2) * (frame.stripRows > 1 ? 1.6 : 1))
            radius: Theme.radius
            color: Theme.panel

            FontMetrics { id: smallText; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSmall }
            TextMetrics { id: longestCaptionText; font: smallText.font; text: frame.longestCaption }

            Grid {
                id: slots
                readonly property int count: frame.draw.resultImages.length
                readonly property int perRow: Math.ceil(count / frame.stripRows)
                readonly property int inset: 6
                readonly property int columnWidth: Math.floor((strip.width - 2 * inset) / perRow)
                readonly property int rowHeight: Math.floor((strip.height - 2 * inset - rowSpacing * (frame.stripRows - 1)) / frame.stripRows)
                readonly property int lineHeight: Math.ceil(smallText.height)
                readonly property int textGap: 4 // between the texts of neighbouring slots
                readonly property int captionLines: longestCaptionText.advanceWidth > columnWidth - textGap ? 2 : 1
                // A slot is a picture 1.4 times as high as wide above its caption and multiplier.
                readonly property int pictureWidth: Math.max(8, Math.min(columnWidth - 8,
                    Math.floor((rowHeight - (captionLines + 1) * lineHeight - 4) / 1.4)))
                x: Math.floor((strip.width - perRow * columnWidth) / 2)
                y: Math.floor((strip.height - height) / 2)
                columns: perRow
                rowSpacing: 4
                Repeater {
                    model: slots.count
                    delegate: frame.stripSlot
                    onItemAdded: (index, item) => {
                        item.width = Qt.binding(() => slots.columnWidth)
                        item.pictureWidth = Qt.binding(() => slots.pictureWidth)
                        item.captionLines = Qt.binding(() => slots.captionLines)
                        item.lineHeight = Qt.binding(() => slots.lineHeight)
                        item.textGap = slots.textGap
                    }
                }
            }
        }
    }

    // The board's part.
    Item {
        id: boardArea
        objectName: "boardArea"
        anchors { right: parent.right; top: topBar.bottom; bottom: parent.bottom; margins: frame.pad }
        width: frame.width - frame.pad * 3 - gameArea.width
    }

    // The won window, over the board: the wheel keeps showing the result.
    Rectangle {
        objectName: frame.wonWindowName
        visible: frame.draw.wonWindow.shown
        x: boardArea.x + Math.floor((boardArea.width - width) / 2)
        y: boardArea.y + Math.floor((boardArea.height - height) / 2)
        width: Math.round(Math.min(boardArea.width, Math.max(360, frame.width * 0.32)))
        height: Math.round(width * 0.45)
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
