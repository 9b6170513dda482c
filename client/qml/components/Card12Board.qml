import QtQuick

// The 12-card bet board's layout (placeholder until the board lands).
// board: the Card12ButtonController of the scene.
Rectangle {
    property var board: null
    color: Theme.panel
    radius: Theme.radius
    Text { anchors.centerIn: parent; text: "Bet board"; color: Theme.textDim; font.pixelSize: Theme.fontNormal }
}
