import QtQuick
import Terminal

// The box that switches the printing of sold tickets on and off (the board's PrinterOn).
Rectangle {
    id: printBox
    required property StakeBoard board
    property real unit: 10
    readonly property bool checked: board.PrinterOn
    objectName: "printCheckBox"
    Accessible.role: Accessible.CheckBox
    Accessible.name: "Print tickets"
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: board.Toggelprint(!checked)
    Accessible.onPressAction: board.Toggelprint(!checked)
    implicitWidth: Math.round(unit * 9)
    implicitHeight: Math.round(unit * 4.4)
    color: "transparent"
    Row {
        // On a whole pixel: the box is drawn as a picture (see DrawFrame).
        x: Math.round((parent.width - width) / 2)
        anchors.verticalCenter: parent.verticalCenter
        spacing: Math.round(printBox.unit * 0.6)
        Rectangle {
            width: Math.round(printBox.unit * 2.6)
            height: width
            radius: 4
            color: printBox.checked ? Theme.good : "transparent"
            border.color: Theme.text
            border.width: 2
            Text {
                anchors.centerIn: parent
                visible: printBox.checked
                text: "\u2713"
                color: Theme.background
                font.pixelSize: printBox.unit * 2
                font.bold: true
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Print"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(Theme.fontSmall, printBox.unit * 1.7)
        }
    }
    MouseArea { anchors.fill: parent; onClicked: printBox.board.Toggelprint(!printBox.checked) }
}
