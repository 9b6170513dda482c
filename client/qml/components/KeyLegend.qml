pragma ComponentBehavior: Bound
import QtQuick
import Terminal

// The board's keys as the agent sees them: the list of keys, shown and hidden with F12 (a
// click on it hides it too), over the board; and the keys typed so far of a card or a
// number, in the board's corner until the card is complete.
// board: the scene's bet board.
Item {
    id: root
    required property StakeBoard board
    property real unit: 10
    readonly property BoardKeys keys: board.keys

    Rectangle {
        objectName: "typedKeys"
        visible: root.keys.typed.text !== ""
        anchors { right: parent.right; top: parent.top; margins: root.unit * 0.6 }
        width: typedText.implicitWidth + root.unit * 2
        height: typedText.implicitHeight + root.unit
        radius: Theme.radius
        color: Theme.accent
        Accessible.role: Accessible.StaticText
        Accessible.name: "Typed " + root.keys.typed.text
        Text {
            id: typedText
            anchors.centerIn: parent
            text: root.keys.typed.text + "\u2026"
            color: Theme.accentText
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(Theme.fontNormal, root.unit * 2)
            font.bold: true
        }
    }

    Rectangle {
        id: legend
        objectName: "keyLegend"
        visible: root.keys.legend.shown
        anchors.fill: parent
        radius: Theme.radius
        color: Theme.panel
        border.color: Theme.accent
        border.width: 2
        Accessible.role: Accessible.Pane
        Accessible.name: "Keys"
        MouseArea { anchors.fill: parent; onClicked: root.keys.legend.hide() }

        Column {
            anchors { fill: parent; margins: root.unit * 1.6 }
            spacing: root.unit * 0.6
            Text {
                text: "Keys"
                color: Theme.accent
                font.family: Theme.fontFamily
                font.pixelSize: Math.max(Theme.fontLarge, root.unit * 2.6)
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "stakeHint"
                width: parent.width
                text: root.keys.stakeHint
                wrapMode: Text.WordWrap
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Math.max(Theme.fontNormal, root.unit * 1.8)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Repeater {
                model: root.keys.legendRows
                delegate: Row {
                    id: row
                    required property var modelData
                    spacing: root.unit
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.keys + ": " + modelData.what
                    Text {
                        width: legend.width * 0.36
                        text: row.modelData.keys
                        color: Theme.accent
                        font.family: Theme.fontFamily
                        font.pixelSize: Math.max(Theme.fontSmall, root.unit * 1.7)
                        font.bold: true
                        Accessible.ignored: true
                    }
                    Text {
                        text: row.modelData.what
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Math.max(Theme.fontSmall, root.unit * 1.7)
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
