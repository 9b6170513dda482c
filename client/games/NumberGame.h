#pragma once
// The Number game ("number", scene "Number"): one of the numbers 0 to 9 is drawn.
#include "games/Card12Game.h"

// The Number board carries the members of the 12-card board: its first ten positions are
// the numbers 0 to 9, its last two (hq, hk) are spares that stand for no number. Its group
// buttons cover the same positions as the 12-card board's.
#define NUMBER_BOARD_POSITIONS(X) CARD12_BOARD_POSITIONS(X)
#define NUMBER_BOARD_GROUPS(G) CARD12_BOARD_GROUPS(G)

class NumberGame : public GameDefinition
{
public:
    // The one Number definition.
    static const GameDefinition &definition();

    NumberGame();
};
