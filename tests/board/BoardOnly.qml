import QtQuick
import Terminal

// The board in the right half of a window, as the 12-card screen places it.
Rectangle {
    id: root
    required property Card12ButtonController board
    required property ButtonField bet
    color: Theme.background
    Card12Board {
        objectName: "board"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 8
        width: parent.width / 2 - 16
        board: root.board
        betButton: root.bet
    }
}
