import QtQuick
import QtQuick.Window
import "components"

// The one window. The scene loader shows the layout of the open scene; every scene's
// QML reads its controllers from App.scene.
Window {
    id: root
    width: 1280
    height: 720
    minimumWidth: 640
    minimumHeight: 360
    visible: true
    color: Theme.background
    title: qsTr("Retail Terminal") + " " + AppVersion

    Loader {
        id: sceneLoader
        objectName: "sceneLoader"
        anchors.fill: parent
        source: App.qmlFile === "" ? "" : "qrc:/qml/" + App.qmlFile
        focus: true
    }

    // Every press anywhere reaches the frame clock, so controllers can ask which mouse
    // buttons went down in this frame.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        propagateComposedEvents: true
        z: 1000
        onPressed: (mouse) => { Frames.notePress(mouse.button); mouse.accepted = false }
    }
}
