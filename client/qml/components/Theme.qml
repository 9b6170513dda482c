pragma Singleton
import QtQuick

// One theme for every screen: colours and sizes readable at arm's length.
QtObject {
    readonly property color background: "#0f1a2b"
    readonly property color panel: "#18263d"
    readonly property color panelRaised: "#22344f"
    readonly property color border: "#35507a"
    readonly property color text: "#f2f5fa"
    readonly property color textDim: "#a9b6c9"
    readonly property color accent: "#f5b82e"
    readonly property color accentText: "#1b1300"
    readonly property color good: "#2ecc71"
    readonly property color bad: "#e74c3c"
    readonly property color cardFace: "#fbfaf5"
    readonly property color suitRed: "#c0392b"
    readonly property color suitBlack: "#1c1c1c"
    readonly property int radius: 8
    readonly property int fontSmall: 14
    readonly property int fontNormal: 18
    readonly property int fontLarge: 26
    readonly property int fontHuge: 44
    readonly property string fontFamily: "Liberation Sans"
}
