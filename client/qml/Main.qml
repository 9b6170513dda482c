import QtQuick
import QtQuick.Window
import Terminal

// The one window. The scene loader shows the layout of the open scene and hands it the
// scene's controllers as its required properties, one per role (the 12-card screen's
// draw, wheel, board and history).
Window {
    id: root
    width: 1280
    height: 720
    minimumWidth: 640
    minimumHeight: 360
    visible: true
    color: Theme.background
    title: qsTr("Retail Terminal") + " " + AppInfo.version

    // The old layout goes before anything of the new scene is shown, so no binding of it
    // outlives the controllers it reads.
    function showScene() {
        sceneLoader.source = ""
        const scene = App.scene
        if (scene !== null && App.qmlFile !== "")
            sceneLoader.setSource(App.qmlFile, scene.roles)
    }

    Loader {
        id: sceneLoader
        objectName: "sceneLoader"
        anchors.fill: parent
        focus: true
    }
    Connections {
        target: App
        function onSceneChanged() { root.showScene() }
    }
    Component.onCompleted: showScene()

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
