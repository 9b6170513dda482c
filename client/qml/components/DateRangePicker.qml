pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Terminal

// A from date and a to date on one month calendar, for mouse and touch. The first tap
// picks the from date, the second the to date; either can be cleared on its own.
// range: the DateRange view model it edits.
Rectangle {
    id: picker
    required property DateRange range
    property int shownYear: new Date().getFullYear()
    property int shownMonth: new Date().getMonth() // 0-11, as MonthGrid counts
    readonly property int cell: 52

    objectName: "dateRangePicker"
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Report date range")
    color: Theme.panelRaised
    radius: Theme.radius
    border.color: Theme.border
    implicitWidth: 7 * cell + 24
    implicitHeight: column.implicitHeight + 24

    function stepMonth(delta) {
        var m = shownMonth + delta
        shownYear += Math.floor(m / 12)
        shownMonth = ((m % 12) + 12) % 12
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: [
                    { key: "from", caption: qsTr("From") },
                    { key: "to", caption: qsTr("To") }
                ]
                delegate: Rectangle {
                    required property var modelData
                    readonly property bool chosen: modelData.key === "from" ? picker.range.fromChosen : picker.range.toChosen
                    readonly property string dateText: modelData.key === "from" ? picker.range.fromText : picker.range.toText
                    Layout.fillWidth: true
                    Layout.preferredHeight: picker.cell
                    radius: Theme.radius
                    color: Theme.panel
                    border.color: chosen ? Theme.accent : Theme.border
                    objectName: "range_" + modelData.key
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.caption + ": " + (chosen ? dateText : qsTr("not chosen"))
                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.modelData.caption + "  " + (parent.chosen ? parent.dateText : "—")
                        color: parent.chosen ? Theme.text : Theme.textDim
                        font.pixelSize: Theme.fontNormal
                        font.family: Theme.fontFamily
                    }
                    Button {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: picker.cell; height: picker.cell
                        visible: parent.chosen
                        text: "✕"
                        flat: true
                        objectName: "range_clear_" + parent.modelData.key
                        Accessible.name: qsTr("Clear the %1 date").arg(parent.modelData.caption.toLowerCase())
                        onClicked: parent.modelData.key === "from" ? picker.range.clearFrom() : picker.range.clearTo()
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "range_prevMonth"
                Accessible.name: qsTr("Previous month")
                text: "‹"
                font.pixelSize: Theme.fontLarge
                Layout.preferredWidth: picker.cell; Layout.preferredHeight: picker.cell
                onClicked: picker.stepMonth(-1)
            }
            Text {
                objectName: "range_month"
                Accessible.name: text
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Qt.locale().standaloneMonthName(picker.shownMonth) + " " + picker.shownYear
                color: Theme.text
                font.pixelSize: Theme.fontNormal
                font.bold: true
                font.family: Theme.fontFamily
            }
            Button {
                objectName: "range_nextMonth"
                Accessible.name: qsTr("Next month")
                text: "›"
                font.pixelSize: Theme.fontLarge
                Layout.preferredWidth: picker.cell; Layout.preferredHeight: picker.cell
                onClicked: picker.stepMonth(1)
            }
        }

        // The week's days from the locale's first, and six weeks of days around the month
        // shown (Quick Controls' own calendar sets context properties on its delegates,
        // which the bound components of this file do not take).
        Row {
            Layout.fillWidth: true
            Repeater {
                model: 7
                delegate: Text {
                    required property int index
                    width: picker.cell
                    text: Qt.locale().dayName((Qt.locale().firstDayOfWeek + index) % 7, Locale.ShortFormat)
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.textDim
                    font.pixelSize: Theme.fontSmall
                    font.family: Theme.fontFamily
                }
            }
        }

        Grid {
            id: grid
            objectName: "range_grid"
            // Days of the previous month before the 1st, in the first week.
            readonly property int lead: (new Date(picker.shownYear, picker.shownMonth, 1).getDay() - Qt.locale().firstDayOfWeek + 7) % 7
            readonly property string todayKey: Qt.formatDate(new Date(), "yyyy-M-d")
            Layout.fillWidth: true
            Layout.preferredHeight: 6 * picker.cell
            columns: 7
            Repeater {
                model: 42
                delegate: Rectangle {
                    id: dayCell
                    required property int index
                    readonly property var date: new Date(picker.shownYear, picker.shownMonth, 1 + index - grid.lead)
                    readonly property int day: date.getDate()
                    readonly property int month: date.getMonth() // 0-11
                    readonly property int year: date.getFullYear()
                    readonly property bool today: grid.todayKey === year + "-" + (month + 1) + "-" + day
                    readonly property bool inMonth: month === picker.shownMonth
                    // Reading the texts makes the binding follow the range (contains() alone
                    // is a call it cannot watch).
                    readonly property bool selected: picker.range.fromText.length >= 0 && picker.range.toText.length >= 0
                                                     && picker.range.contains(year, month + 1, day)
                    width: picker.cell
                    height: picker.cell
                    radius: Theme.radius
                    color: selected ? Theme.accent : "transparent"
                    border.color: today ? Theme.accent : "transparent"
                    objectName: "range_day_" + year + "_" + (month + 1) + "_" + day
                    Accessible.role: Accessible.Button
                    Accessible.name: day + " " + Qt.locale().standaloneMonthName(month) + " " + year
                    Accessible.onPressAction: picker.range.pick(year, month + 1, day)
                    TapHandler { onTapped: picker.range.pick(dayCell.year, dayCell.month + 1, dayCell.day) }
                    Text {
                        anchors.centerIn: parent
                        text: dayCell.day
                        color: dayCell.selected ? Theme.accentText : (dayCell.inMonth ? Theme.text : Theme.textDim)
                        opacity: dayCell.inMonth ? 1 : 0.5
                        font.pixelSize: Theme.fontNormal
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
    }
}
