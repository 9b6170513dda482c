pragma ComponentBehavior: Bound
import QtQuick
import Terminal

// A playing card drawn by the terminal itself: rank and suit on a card face.
// picture: a card picture name "s1".."s12" (the 12-card codes), or code: a 12/16-card
// card code; a suit alone with suitName ("spades", "diamonds", "clubs", "hearts"). Nothing set
// shows the card's back.
Rectangle {
    id: card
    property string picture: ""
    property int code: picture.length > 1 && picture[0] === "s" ? parseInt(picture.substring(1)) : 0
    property string suitName: ""
    // A suit alone that leaves the card's upper part for a rank text laid over it.
    property bool roomForRank: false
    property int suit: suitName !== "" ? suitNumber(suitName)
                       : (code >= 1 && code <= 16 ? (code <= 12 ? Math.floor((code - 1) / 3) + 1 : code - 12) : 0)
    readonly property string rank: code >= 1 && code <= 12 ? ["J", "Q", "K"][(code - 1) % 3]
                                   : (code >= 13 && code <= 16 ? "A" : "")
    readonly property string suitSymbol: suit >= 1 && suit <= 4 ? ["\u2660", "\u2666", "\u2663", "\u2665"][suit - 1] : ""
    readonly property bool red: suit === 2 || suit === 4
    readonly property bool faceUp: suitSymbol !== ""

    function suitNumber(name: string): int {
        switch (name) {
        case "spades": return 1
        case "diamonds": return 2
        case "clubs": return 3
        case "hearts": return 4
        }
        return 0
    }

    implicitWidth: 60
    implicitHeight: 84
    radius: Math.max(3, width * 0.08)
    antialiasing: true
    color: faceUp ? Theme.cardFace : Theme.panelRaised
    border.color: faceUp ? "#c9c3b3" : Theme.border
    border.width: Math.max(1, width * 0.02)
    Accessible.role: Accessible.Graphic
    Accessible.name: faceUp ? rank + suitSymbol : qsTr("card back")

    // Corner index.
    Column {
        visible: card.faceUp && card.rank !== ""
        x: card.width * 0.08
        y: card.height * 0.04
        spacing: -card.height * 0.04
        Text {
            text: card.rank
            font.family: Theme.fontFamily
            font.bold: true
            font.pixelSize: card.height * 0.2
            color: card.red ? Theme.suitRed : Theme.suitBlack
        }
        Text {
            text: card.suitSymbol
            font.pixelSize: card.height * 0.16
            color: card.red ? Theme.suitRed : Theme.suitBlack
        }
    }
    // Centre: the rank large over the suit, or the suit alone.
    Column {
        visible: card.faceUp
        anchors.centerIn: parent
        anchors.verticalCenterOffset: Math.round(card.height * (card.rank !== "" ? 0.06 : card.roomForRank ? 0.2 : 0))
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: card.rank !== ""
            text: card.rank
            font.family: Theme.fontFamily
            font.bold: true
            font.pixelSize: card.height * 0.34
            color: card.red ? Theme.suitRed : Theme.suitBlack
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: card.suitSymbol
            font.pixelSize: card.height * (card.rank !== "" ? 0.26 : card.roomForRank ? 0.36 : 0.5)
            color: card.red ? Theme.suitRed : Theme.suitBlack
        }
    }
    // Back: a simple lattice.
    Grid {
        visible: !card.faceUp
        anchors.centerIn: parent
        columns: 3
        spacing: card.width * 0.08
        Repeater {
            model: 9
            Rectangle {
                required property int index // given, so the model sets no context property
                width: card.width * 0.14; height: width; rotation: 45
                color: "transparent"; border.color: Theme.border; border.width: 1
            }
        }
    }
}
