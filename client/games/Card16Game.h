#pragma once
// The 16-card game ("16card", scene "16Card"): one of the face cards or an ace is drawn.
#include "games/Card12Game.h"

// The 16-card board: the twelve positions of the 12-card board, then the four aces.
#define CARD16_BOARD_POSITIONS(X)                       \
    CARD12_BOARD_POSITIONS(X)                           \
    X(sa_, sa, SACardClick, SACardRightClick, 13)       \
    X(da_, da, DACardClick, DACardRightClick, 14)       \
    X(ca_, ca, CACardClick, CACardRightClick, 15)       \
    X(ha_, ha, HACardClick, HACardRightClick, 16)

#define CARD16_BOARD_GROUPS(G)          \
    G(AllKings, sk, dk, ck, hk)         \
    G(AllQueens, sq, dq, cq, hq)        \
    G(AllJocky, sj, dj, cj, hj)         \
    G(AllAce, sa, da, ca, ha)           \
    G(AllSpread, sj, sq, sk, sa)        \
    G(AllDiamond, dj, dq, dk, da)       \
    G(AllClubs, cj, cq, ck, ca)         \
    G(AllHearts, hj, hq, hk, ha)

class Card16Game : public GameDefinition
{
public:
    // The one 16-card definition.
    static const GameDefinition &definition();

    Card16Game();
};
