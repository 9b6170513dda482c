import QtQuick
import "components"

// The board in the right half of a window, as the 12-card screen places it.
Rectangle {
    color: Theme.background
    Card12Board {
        objectName: "board"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 8
        width: parent.width / 2 - 16
        board: App.scene ? App.scene.controller("board") : null
        betButton: App.scene ? App.scene.controller("bet") : null
    }
}
