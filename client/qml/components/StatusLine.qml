import QtQuick
import Terminal

// A controller's status text (what the server said of a sale or a cancellation whose answer
// was lost), in the colour the controller gives it. Takes no room while it is empty.
Text {
    required property TextLabel field

    visible: field.text !== ""
    text: field.text
    color: field.color
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignHCenter
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontNormal
    font.bold: true
}
