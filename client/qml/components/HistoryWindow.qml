import QtQuick

// A game's history window (placeholder until the history lands): an overlay shown while
// the history controller's HistoryWindow panel is shown.
// history: the game's history controller; window: the HistoryWindow panel.
Rectangle {
    property var history: null
    property var window: null
    visible: window ? window.shown : false
    color: Theme.panel
    Text { anchors.centerIn: parent; text: "History"; color: Theme.text; font.pixelSize: Theme.fontLarge }
    MouseArea { anchors.fill: parent; onClicked: if (window) window.shown = false }
}
