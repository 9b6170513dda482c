pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Terminal

// The chip buttons of a bet board (5, 10, 50, 100, 500, in the board's order, which the
// chip keys F1, F2, ... follow), the selected one highlighted as the board's chip marker says.
RowLayout {
    id: chips
    required property StakeBoard board
    property real unit: 10
    spacing: Math.round(unit * 0.8)

    Text {
        text: "Chip"
        color: Theme.textDim
        font.family: Theme.fontFamily
        font.pixelSize: Math.max(Theme.fontSmall, chips.unit * 1.6)
    }
    Repeater {
        model: chips.board.chipValues
        delegate: Rectangle {
            id: chip
            required property int modelData
            readonly property bool selected: chips.board.chipMarker(modelData).shown
            objectName: "chip" + modelData
            Accessible.role: Accessible.Button
            Accessible.name: "Chip " + modelData + (selected ? ", selected" : "")
            Accessible.onPressAction: chips.board.setchipvalue(modelData)
            Layout.preferredWidth: Math.round(chips.unit * 4.8)
            Layout.preferredHeight: Math.round(chips.unit * 4.8)
            radius: width / 2
            color: selected ? Theme.accent : Theme.panelRaised
            border.color: selected ? Theme.text : Theme.border
            border.width: selected ? 3 : 1
            Text {
                anchors.centerIn: parent
                text: chip.modelData
                color: chip.selected ? Theme.accentText : Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: chips.unit * 1.8
                font.bold: true
            }
            MouseArea { anchors.fill: parent; onClicked: chips.board.setchipvalue(chip.modelData) }
        }
    }
}
