import QtQuick
import Terminal

// The 16-card bet board: the jacks, queens, kings and aces of the four suits, and the
// random picks of 2 to 14 cards.
FaceCardBoard {
    ranks: ["j", "q", "k", "a"]
    randomCounts: [2, 4, 8, 10, 12, 14]
}
