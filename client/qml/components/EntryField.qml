import QtQuick
import QtQuick.Controls
import Terminal

// A text entry with its caption above it. secret: the text echoes as dots.
// The caption is also the field's accessible name.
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
    TextField {
        id: field
        objectName: entry.objectName + "Input"
        width: entry.width
        implicitHeight: Math.round(52 * entry.u)
        leftPadding: Math.round(14 * entry.u)
        rightPadding: Math.round(14 * entry.u)
        font.family: Theme.fontFamily
        font.pixelSize: Math.round(Theme.fontNormal * entry.u)
        color: Theme.text
        selectionColor: Theme.accent
        selectedTextColor: Theme.accentText
        placeholderTextColor: Theme.textDim
        echoMode: entry.secret ? TextInput.Password : TextInput.Normal
        passwordCharacter: "\u2022"
        inputMethodHints: entry.secret ? (Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText)
                                       : Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        selectByMouse: true
        Accessible.name: entry.caption
        onTextEdited: entry.edited(text)
        onAccepted: entry.accepted()
        background: Rectangle {
            radius: Theme.radius
            color: Theme.background
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? Theme.accent : Theme.border
        }
    }
}
