import QtQuick
import Terminal

// A text entry with its caption above it. secret: the text echoes as dots.
// The caption is also the field's accessible name. field: the text input itself.
// Drawn from plain items, like ActionButton.
Column {
    id: entry
    property alias text: field.text
    property alias field: field
    property string caption: ""
    property bool secret: false
    property real u: 1
    signal edited(string text)
    signal accepted()

    spacing: Math.round(6 * u)

    Text {
        text: entry.caption
        color: Theme.textDim
        font.family: Theme.fontFamily
        font.pixelSize: Math.max(12, Math.round(Theme.fontSmall * entry.u))
        Accessible.ignored: true
    }
    Rectangle {
        width: entry.width
        height: Math.round(52 * entry.u)
        radius: Theme.radius
        color: Theme.background
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.accent : Theme.border
        clip: true

        TextInput {
            id: field
            objectName: entry.objectName + "Input"
            anchors.fill: parent
            anchors.leftMargin: Math.round(14 * entry.u)
            anchors.rightMargin: Math.round(14 * entry.u)
            verticalAlignment: TextInput.AlignVCenter
            font.family: Theme.fontFamily
            font.pixelSize: Math.round(Theme.fontNormal * entry.u)
            color: Theme.text
            selectionColor: Theme.accent
            selectedTextColor: Theme.accentText
            echoMode: entry.secret ? TextInput.Password : TextInput.Normal
            passwordCharacter: "\u2022"
            inputMethodHints: entry.secret ? (Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText)
                                           : Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            selectByMouse: true
            activeFocusOnTab: true
            Accessible.name: entry.caption
            onTextEdited: entry.edited(text)
            onAccepted: entry.accepted()
        }
    }
}
