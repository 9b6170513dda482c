import QtQuick
import QtQuick.Controls
import Terminal

// A game this terminal does not offer yet: say so, and offer the way back.
Rectangle {
    color: Theme.background
    Column {
        anchors.centerIn: parent
        spacing: 24
        ConnectionIndicator { anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            text: qsTr("This game is not available on this terminal yet.")
            color: Theme.text
            font.pixelSize: Theme.fontLarge
            Accessible.name: text
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Back to the lobby")
            Accessible.name: text
            onClicked: App.load("Menu")
        }
    }
}
