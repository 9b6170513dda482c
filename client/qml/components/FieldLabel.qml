import QtQuick
import Terminal

// A controller's text label as the agent reads it at arm's length. Screen readers hear
// the label's name with its text ("timer: 00:45").
Text {
    required property TextLabel field
    text: field.text
    color: Theme.text
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontNormal
    Accessible.role: Accessible.StaticText
    Accessible.name: objectName + ": " + text
}
