import QtQuick
import "components"

// Layout placeholder.
Rectangle {
    color: Theme.background
    Text { anchors.centerIn: parent; text: "Card12"; color: Theme.text; font.pixelSize: Theme.fontLarge }
}
