import QtQuick
import Terminal

// Whether the print destination accepts jobs, shown while printing is on: "Printer: ready",
// or "Printer: " and the reason (paused, not found, ...), so the agent learns of it before
// selling. unit: the board's measure.
Rectangle {
    id: indicator
    objectName: "printerIndicator"
    required property PrinterState printer
    property real unit: 10

    visible: printer.shown
    implicitWidth: Math.ceil(caption.implicitWidth) + Math.round(unit * 4)
    implicitHeight: Math.round(unit * 3.4)
    radius: height / 2
    color: Theme.panelRaised
    border.color: printer.ready ? Theme.border : Theme.bad
    border.width: printer.ready ? 1 : 2
    Accessible.role: Accessible.StaticText
    Accessible.name: printer.accessibleName

    Rectangle {
        id: dot
        anchors.left: parent.left
        anchors.leftMargin: Math.round(indicator.unit * 1.2)
        anchors.verticalCenter: parent.verticalCenter
        width: Math.round(indicator.unit * 1.1)
        height: width
        radius: width / 2
        color: indicator.printer.ready ? Theme.good : Theme.bad
    }
    Text {
        id: caption
        anchors.left: dot.right
        anchors.leftMargin: Math.round(indicator.unit * 0.8)
        anchors.verticalCenter: parent.verticalCenter
        text: indicator.printer.accessibleName
        color: indicator.printer.ready ? Theme.textDim : Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Math.max(Theme.fontSmall, indicator.unit * 1.5)
        font.bold: !indicator.printer.ready
        Accessible.ignored: true
    }
}
