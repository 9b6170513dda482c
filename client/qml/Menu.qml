import QtQuick
import "components"

// Layout placeholder.
Rectangle {
    color: Theme.background
    Text { anchors.centerIn: parent; text: "Menu"; color: Theme.text; font.pixelSize: Theme.fontLarge }
}
