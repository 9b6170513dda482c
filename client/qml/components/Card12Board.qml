import QtQuick
import Terminal

// The 12-card bet board: the jacks, queens and kings of the four suits.
FaceCardBoard {
    ranks: ["j", "q", "k"]
    randomCounts: [2, 4, 8, 10]
}
