pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Terminal

// A game's history window: the agent's tickets (with their cancel buttons), the past
// results and the sales report, each a view of its own behind a tab. Shown while the
// HistoryWindow panel is shown. The find field takes a ticket id as a barcode scanner
// types it (the id and Enter); a cancel button asks before anything is sent.
// history: the game's history controller.
Rectangle {
    id: root
    required property HistoryController history

    objectName: "historyWindow"
    Accessible.role: Accessible.Dialog
    Accessible.name: qsTr("History")
    visible: history.HistoryWindow.shown
    color: "#cc000000"

    // A scan goes to the find field as soon as the window opens; the window's buttons take
    // no focus from it when clicked (Tab still reaches them).
    onVisibleChanged: if (visible) findInput.forceActiveFocus()

    // One ticket row: its labels and its cancel button by position, as the controller lays
    // them out. The texts come from the server and are shown as plain text.
    component TicketRow: Rectangle {
        id: ticketRow
        required property HistoryController history
        required property var row
        required property int index
        // The found ticket's row: named apart from the list's rows, its cancel button only
        // where cancelling is still offered.
        property bool found: false
        property bool cancellable: true
        readonly property var layout: history.ticketLayout
        readonly property var cancelButton: row ? row.child(layout.cancel) : null

        function childText(i) {
            if (!row || i === undefined || i < 0)
                return ""
            var c = row.child(i)
            return c ? c.text : ""
        }
        function stakeValue(t) {
            var at = t.indexOf(": ")
            return at >= 0 ? t.substring(at + 2) : t
        }

        implicitHeight: ticketColumn.implicitHeight + 16
        radius: Theme.radius
        color: found ? Qt.darker(Theme.accent, 2.6) : (index % 2 ? Theme.panelRaised : Qt.darker(Theme.panelRaised, 1.15))
        border.color: found ? Theme.accent : "transparent"
        objectName: found ? "history_foundTicket" : "history_ticket_" + index
        Accessible.role: Accessible.ListItem
        Accessible.name: qsTr("Ticket %1").arg(childText(layout.id))

        ColumnLayout {
            id: ticketColumn
            anchors.left: parent.left
            anchors.right: cancel.left
            anchors.top: parent.top
            anchors.margins: 8
            spacing: 4
            RowLayout {
                spacing: 18
                Repeater {
                    model: [
                        { key: "id", caption: "" },
                        { key: "time", caption: "" },
                        { key: "gameId", caption: qsTr("Draw") + " " },
                        { key: "result", caption: "" },
                        { key: "multiplier", caption: "" },
                        { key: "total", caption: "", hint: qsTr("Total") },
                        { key: "won", caption: "", hint: qsTr("Won") }
                    ]
                    delegate: Row {
                        id: cell
                        required property var modelData
                        readonly property int position: ticketRow.layout[modelData.key] !== undefined ? ticketRow.layout[modelData.key] : -1
                        readonly property string value: ticketRow.childText(position)
                        visible: position >= 0
                        spacing: 4
                        // A bare figure gets a quiet caption on screen; games whose
                        // label already names it ("TOTAL: 40") get none.
                        Text {
                            visible: cell.modelData.hint !== undefined && /^[0-9-]/.test(cell.value)
                            anchors.baseline: valueText.baseline
                            text: cell.modelData.hint || ""
                            color: Theme.textDim
                            font.pixelSize: Theme.fontSmall
                            font.family: Theme.fontFamily
                            Accessible.ignored: true
                        }
                        Text {
                            id: valueText
                            objectName: "ticket_" + cell.modelData.key
                            Accessible.name: text
                            text: cell.modelData.caption + cell.value
                            textFormat: Text.PlainText
                            color: cell.modelData.key === "won" ? Theme.good : (cell.modelData.key === "id" ? Theme.accent : Theme.text)
                            font.pixelSize: Theme.fontNormal
                            font.bold: cell.modelData.key === "id" || cell.modelData.key === "total"
                            font.family: Theme.fontFamily
                        }
                    }
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: ticketRow.layout.stakes ? ticketRow.layout.stakes.length : 0
                    delegate: Rectangle {
                        required property int index
                        readonly property string value: ticketRow.childText(ticketRow.layout.stakes[index])
                        readonly property string caption: ticketRow.layout.stakeCaptions[index]
                        // Only the positions that carry a stake; a ticket row stays one glance wide.
                        visible: ticketRow.stakeValue(value) !== "" && ticketRow.stakeValue(value) !== "0"
                        width: stakeText.implicitWidth + 14
                        height: stakeText.implicitHeight + 6
                        radius: 4
                        color: Theme.panel
                        border.color: Theme.border
                        Text {
                            id: stakeText
                            anchors.centerIn: parent
                            objectName: "ticket_stake"
                            Accessible.name: text
                            text: parent.caption === "" ? parent.value : parent.caption + ": " + parent.value
                            textFormat: Text.PlainText
                            color: Theme.text
                            font.pixelSize: Theme.fontSmall
                            font.family: Theme.fontFamily
                        }
                    }
                }
            }
        }
        Button {
            id: cancel
            objectName: ticketRow.found ? "history_foundCancel" : "history_cancel_" + ticketRow.index
            focusPolicy: Qt.TabFocus
            Accessible.name: qsTr("Cancel ticket %1").arg(ticketRow.childText(ticketRow.layout.id))
            visible: ticketRow.cancellable
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 130
            implicitHeight: 48
            text: qsTr("Cancel")
            font.pixelSize: Theme.fontNormal
            enabled: ticketRow.cancelButton ? ticketRow.cancelButton.interactable : false
            opacity: enabled ? 1 : 0.35
            palette.button: Theme.bad
            palette.buttonText: Theme.text
            // Opens the confirmation; only its confirm button sends the cancellation.
            onClicked: ticketRow.row.press(ticketRow.layout.cancel)
        }
    }

    // A result row's label by position.
    function childText(row, i) {
        var c = row ? row.child(i) : null
        return c ? c.text : ""
    }

    // Clicks do not fall through to the draw screen beneath.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true; onWheel: (w) => w.accepted = true }

    Rectangle {
        id: sheet
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 1400)
        height: parent.height - 40
        radius: Theme.radius
        color: Theme.panel
        border.color: Theme.border

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: [
                        { key: "tickets", caption: qsTr("Tickets"), view: "TicketView", open: "OpenTicketView" },
                        { key: "results", caption: qsTr("Results"), view: "ResultView", open: "OpenResultView" },
                        { key: "report", caption: qsTr("Report"), view: "ReportView", open: "OpenReportView" }
                    ]
                    delegate: Button {
                        required property var modelData
                        readonly property bool current: root.history[modelData.view].shown
                        objectName: "history_tab_" + modelData.key
                        focusPolicy: Qt.TabFocus
                        Accessible.name: modelData.caption
                        Accessible.role: Accessible.PageTab
                        text: modelData.caption
                        font.pixelSize: Theme.fontNormal
                        font.bold: current
                        implicitHeight: 52
                        implicitWidth: 170
                        palette.button: current ? Theme.accent : Theme.panelRaised
                        palette.buttonText: current ? Theme.accentText : Theme.text
                        onClicked: root.history[modelData.open]()
                    }
                }
                Item { Layout.fillWidth: true }
                // The find field: a scanner types the printed id and Enter; so may the agent.
                // The field holds one character more than an id may have, so that a longer
                // scan is refused whole, never cut to a shorter id.
                Rectangle {
                    Layout.preferredWidth: 340
                    Layout.preferredHeight: 52
                    radius: Theme.radius
                    color: Theme.background
                    border.width: findInput.activeFocus ? 2 : 1
                    border.color: findInput.activeFocus ? Theme.accent : Theme.border
                    clip: true
                    Text {
                        anchors.fill: findInput
                        verticalAlignment: Text.AlignVCenter
                        visible: findInput.text === ""
                        text: qsTr("Find ticket (scan or type its id)")
                        color: Theme.textDim
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSmall
                        Accessible.ignored: true
                    }
                    TextInput {
                        id: findInput
                        objectName: "history_find"
                        Accessible.name: qsTr("Find ticket")
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        verticalAlignment: TextInput.AlignVCenter
                        maximumLength: root.history.findMaxLength + 1
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontNormal
                        color: Theme.text
                        selectionColor: Theme.accent
                        selectedTextColor: Theme.accentText
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhPreferLatin
                        selectByMouse: true
                        activeFocusOnTab: true
                        // Emptied at once, ready for the next scan; the notice names the id.
                        onAccepted: {
                            const typed = text
                            text = ""
                            root.history.FindTicket(typed)
                        }
                        Keys.onEscapePressed: (event) => {
                            text = ""
                            root.history.ClearFind()
                            event.accepted = true
                        }
                    }
                }
                // It covers the draw screen's top bar, and the connection shows here instead.
                ConnectionIndicator { objectName: "historyConnectionIndicator" }
                Button {
                    objectName: "history_close"
                    focusPolicy: Qt.TabFocus
                    Accessible.name: qsTr("Close history")
                    text: qsTr("Close")
                    font.pixelSize: Theme.fontNormal
                    implicitHeight: 52
                    implicitWidth: 140
                    palette.button: Theme.bad
                    palette.buttonText: Theme.text
                    onClicked: root.history.CloseHistory()
                }
            }

            // A cancellation whose answer was lost, as the server settles it.
            StatusLine {
                objectName: "history_cancelNotice"
                Layout.fillWidth: true
                field: root.history.cancelNotice
            }

            Item {
                id: views
                Layout.fillWidth: true
                Layout.fillHeight: true

                // ---- tickets: a find's outcome, or the whole list
                ColumnLayout {
                    objectName: "history_findView"
                    visible: root.history.TicketView.shown && root.history.finding
                    anchors.fill: parent
                    spacing: 12
                    Text {
                        objectName: "history_findNotice"
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: root.history.findNotice.text
                        textFormat: Text.PlainText
                        color: root.history.findNotice.color
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontNormal
                        font.bold: true
                    }
                    TicketRow {
                        Layout.fillWidth: true
                        Layout.rightMargin: 14
                        visible: root.history.foundTicket !== null
                        history: root.history
                        row: root.history.foundTicket
                        index: 0
                        found: true
                        cancellable: root.history.foundCancellable
                    }
                    Button {
                        objectName: "history_showAll"
                        focusPolicy: Qt.TabFocus
                        Accessible.name: qsTr("Show all tickets")
                        text: qsTr("Show all tickets")
                        font.pixelSize: Theme.fontNormal
                        implicitHeight: 52
                        implicitWidth: 220
                        palette.button: Theme.panelRaised
                        palette.buttonText: Theme.text
                        onClicked: root.history.ClearFind()
                    }
                    Item { Layout.fillHeight: true }
                }
                ListView {
                    id: ticketList
                    objectName: "history_ticketList"
                    Accessible.name: qsTr("Tickets")
                    Accessible.role: Accessible.List
                    visible: root.history.TicketView.shown && !root.history.finding
                    anchors.fill: parent
                    clip: true
                    spacing: 6
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.history.ticketlistitemHolder
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded; minimumSize: 0.08 }
                    delegate: TicketRow {
                        width: ticketList.width - 14
                        history: root.history
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: ticketList.count === 0
                        objectName: "history_noTickets"
                        Accessible.name: text
                        text: qsTr("No tickets")
                        color: Theme.textDim
                        font.pixelSize: Theme.fontLarge
                    }
                }

                // ---- results, under their column titles (a list's own header component
                // does not build in a file whose components are bound, Qt 6.4)
                RowLayout {
                    id: resultHeader
                    visible: resultList.visible
                    anchors.top: parent.top
                    width: resultList.width - 14
                    height: 40
                    Repeater {
                        model: [qsTr("Draw time"), qsTr("Result"), qsTr("Multiplier")]
                        delegate: Text {
                            required property var modelData
                            required property int index
                            Layout.leftMargin: index === 0 ? 12 : 0
                            Layout.preferredWidth: index === 0 ? resultList.width * 0.5 : resultList.width * 0.22
                            text: modelData
                            color: Theme.textDim
                            font.pixelSize: Theme.fontSmall
                            font.family: Theme.fontFamily
                        }
                    }
                }
                ListView {
                    id: resultList
                    objectName: "history_resultList"
                    Accessible.name: qsTr("Results")
                    Accessible.role: Accessible.List
                    visible: root.history.ResultView.shown
                    anchors { top: resultHeader.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
                    clip: true
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.history.resultlistitemHolder
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded; minimumSize: 0.08 }
                    delegate: Rectangle {
                        id: resultRow
                        required property var row
                        required property int index
                        width: resultList.width - 14
                        height: 48
                        color: index % 2 ? Theme.panelRaised : "transparent"
                        objectName: "history_result_" + index
                        Accessible.role: Accessible.ListItem
                        Accessible.name: root.childText(row, 0) + " " + root.childText(row, 1) + " " + root.childText(row, 2)
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            Repeater {
                                model: 3
                                delegate: Text {
                                    required property int index
                                    Layout.preferredWidth: index === 0 ? resultRow.width * 0.5 : resultRow.width * 0.22
                                    objectName: "result_" + ["time", "card", "multiplier"][index]
                                    Accessible.name: text
                                    text: root.childText(resultRow.row, index)
                                    color: index === 1 ? Theme.accent : Theme.text
                                    font.pixelSize: Theme.fontNormal
                                    font.bold: index === 1
                                    font.family: Theme.fontFamily
                                }
                            }
                        }
                    }
                }

                // ---- report
                RowLayout {
                    objectName: "history_report"
                    visible: root.history.ReportView.shown
                    anchors.fill: parent
                    spacing: 24

                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        Layout.fillWidth: true
                        spacing: 10
                        GridLayout {
                            columns: 2
                            columnSpacing: 24
                            rowSpacing: 10
                            Repeater {
                                model: [
                                    { key: "name", caption: qsTr("Agent") },
                                    { key: "sales", caption: qsTr("Sales") },
                                    { key: "win", caption: qsTr("Win") },
                                    { key: "claim", caption: qsTr("Claim") },
                                    { key: "end", caption: qsTr("End") },
                                    { key: "comm", caption: qsTr("Comm") },
                                    { key: "ntp", caption: qsTr("Ntp") }
                                ]
                                // The figures and the name come from the server and the
                                // agent: shown as plain text, never read as markup.
                                delegate: Row {
                                    id: figure
                                    required property var modelData
                                    Layout.columnSpan: 2
                                    objectName: "report_" + modelData.key
                                    spacing: 12
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: modelData.caption + " " + value
                                    readonly property string value: root.history[modelData.key].text
                                    Text {
                                        text: figure.modelData.caption
                                        textFormat: Text.PlainText
                                        color: Theme.textDim
                                        font.pixelSize: Theme.fontLarge
                                        font.family: Theme.fontFamily
                                        Accessible.ignored: true
                                    }
                                    Text {
                                        objectName: "report_" + figure.modelData.key + "_value"
                                        text: figure.value
                                        textFormat: Text.PlainText
                                        color: Theme.text
                                        font.pixelSize: Theme.fontLarge
                                        font.family: Theme.fontFamily
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }
                        Text {
                            objectName: "report_range"
                            Accessible.name: text
                            text: qsTr("Range %1 – %2").arg(root.history.formdate).arg(root.history.todate)
                            color: Theme.textDim
                            font.pixelSize: Theme.fontSmall
                            font.family: Theme.fontFamily
                        }
                        RowLayout {
                            spacing: 12
                            Button {
                                objectName: "report_show"
                                focusPolicy: Qt.TabFocus
                                Accessible.name: qsTr("Show report for the chosen dates")
                                text: qsTr("Show")
                                font.pixelSize: Theme.fontNormal
                                implicitHeight: 52
                                implicitWidth: 160
                                palette.button: Theme.accent
                                palette.buttonText: Theme.accentText
                                onClicked: root.history.ShowReport()
                            }
                            Button {
                                objectName: "report_print"
                                focusPolicy: Qt.TabFocus
                                Accessible.name: qsTr("Print report")
                                text: root.history.printing ? qsTr("Printing…") : qsTr("Print")
                                enabled: !root.history.printing
                            opacity: enabled ? 1 : 0.5
                                font.pixelSize: Theme.fontNormal
                                implicitHeight: 52
                                implicitWidth: 160
                                palette.button: Theme.panelRaised
                                palette.buttonText: Theme.text
                                onClicked: root.history.PrintReport()
                            }
                        }
                    }
                    DateRangePicker {
                        Layout.alignment: Qt.AlignTop
                        range: root.history.dateRange
                    }
                }
            }
        }
    }

    // The question a cancel button asks. It takes the keyboard when it opens, but Enter
    // confirms only from the confirm button itself (Tab moves there): a stray Enter, such as
    // a scanner's, does nothing here. Escape keeps the ticket.
    FocusScope {
        id: confirmation
        objectName: "history_cancelConfirm"
        anchors.fill: parent
        z: 100
        visible: root.history.cancelConfirm.shown
        onVisibleChanged: {
            if (visible)
                confirmation.forceActiveFocus()
            else if (root.visible)
                findInput.forceActiveFocus()
        }
        Keys.onEscapePressed: (event) => { root.history.KeepTicket(); event.accepted = true }
        Keys.onReturnPressed: (event) => { event.accepted = true }
        Keys.onEnterPressed: (event) => { event.accepted = true }
        Keys.onTabPressed: (event) => { confirmButton.forceActiveFocus(Qt.TabFocusReason); event.accepted = true }
        Keys.onBacktabPressed: (event) => { keepButton.forceActiveFocus(Qt.BacktabFocusReason); event.accepted = true }

        Rectangle {
            anchors.fill: parent
            color: "#99000000"
            // Nothing beneath takes a click while the question is open.
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true; onWheel: (w) => w.accepted = true }
        }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 620)
            height: question.implicitHeight + buttons.implicitHeight + 72
            radius: Theme.radius
            color: Theme.panel
            border.color: Theme.bad
            border.width: 2
            Accessible.role: Accessible.Dialog
            Accessible.name: root.history.cancelQuestion.text

            Text {
                id: question
                objectName: "history_cancelQuestion"
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
                text: root.history.cancelQuestion.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontLarge
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                id: buttons
                anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 24 }
                spacing: 16
                Button {
                    id: confirmButton
                    objectName: "history_confirmCancel"
                    Accessible.name: qsTr("Confirm cancellation")
                    text: qsTr("Confirm cancellation")
                    font.pixelSize: Theme.fontNormal
                    font.bold: activeFocus
                    implicitHeight: 56
                    implicitWidth: 260
                    palette.button: Theme.bad
                    palette.buttonText: Theme.text
                    KeyNavigation.tab: keepButton
                    KeyNavigation.backtab: keepButton
                    onClicked: root.history.ConfirmCancel()
                    Keys.onReturnPressed: (event) => { root.history.ConfirmCancel(); event.accepted = true }
                    Keys.onEnterPressed: (event) => { root.history.ConfirmCancel(); event.accepted = true }
                }
                Button {
                    id: keepButton
                    objectName: "history_keepTicket"
                    Accessible.name: qsTr("Keep ticket")
                    text: qsTr("Keep ticket")
                    font.pixelSize: Theme.fontNormal
                    font.bold: activeFocus
                    implicitHeight: 56
                    implicitWidth: 220
                    palette.button: Theme.panelRaised
                    palette.buttonText: Theme.text
                    KeyNavigation.tab: confirmButton
                    KeyNavigation.backtab: confirmButton
                    onClicked: root.history.KeepTicket()
                    Keys.onReturnPressed: (event) => { root.history.KeepTicket(); event.accepted = true }
                    Keys.onEnterPressed: (event) => { root.history.KeepTicket(); event.accepted = true }
                }
            }
        }
    }
}
