/*
 * Lists the board of the 52-card game as macros and declares the definition built from them. Each
 * list takes another macro as its argument and applies it to every entry, so the constructor can
 * expand positions, groups and row removals into separate tables from one place. Groups and
 * removals refer to positions by the name in the second column, so a renamed position has to be
 * renamed in them too. List order and card code are different things: h1 is the 14th entry but has
 * code 40, and d1 is the 40th with code 14.
 */
#pragma once
// The 52-card game ("52card", scene "52Card"): one card of a full deck is drawn.
#include "core/tables/GameDefinition.h"

// The 52-card board's positions in its row order (spades, hearts, clubs, diamonds), each
// sent under its card code (spades 1-13, diamonds 14-26, clubs 27-39, hearts 40-52); see
// board/BoardMembers.h.
#define CARD52_BOARD_POSITIONS(X)                     \
    X(s1, s1, S1CardClick, s1cardRightClick, 1)       \
    X(s2, s2, S2CardClick, s2cardRightClick, 2)       \
    X(s3, s3, S3CardClick, s3cardRightClick, 3)       \
    X(s4, s4, S4CardClick, s4cardRightClick, 4)       \
    X(s5, s5, S5CardClick, s5cardRightClick, 5)       \
    X(s6, s6, S6CardClick, s6cardRightClick, 6)       \
    X(s7, s7, S7CardClick, s7cardRightClick, 7)       \
    X(s8, s8, S8CardClick, s8cardRightClick, 8)       \
    X(s9, s9, S9CardClick, s9cardRightClick, 9)       \
    X(s10, s10, S10CardClick, s10cardRightClick, 10)  \
    X(s11, s11, S11CardClick, s11cardRightClick, 11)  \
    X(s12, s12, S12CardClick, s12cardRightClick, 12)  \
    X(s13, s13, S13CardClick, s13cardRightClick, 13)  \
    X(h1, h1, h1CardClick, h1cardRightClick, 40)      \
    X(h2, h2, h2CardClick, h2cardRightClick, 41)      \
    X(h3, h3, h3CardClick, h3cardRightClick, 42)      \
    X(h4, h4, h4CardClick, h4cardRightClick, 43)      \
    X(h5, h5, h5CardClick, h5cardRightClick, 44)      \
    X(h6, h6, h6CardClick, h6cardRightClick, 45)      \
    X(h7, h7, h7CardClick, h7cardRightClick, 46)      \
    X(h8, h8, h8CardClick, h8cardRightClick, 47)      \
    X(h9, h9, h9CardClick, h9cardRightClick, 48)      \
    X(h10, h10, h10CardClick, h10cardRightClick, 49)  \
    X(h11, h11, h11CardClick, h11cardRightClick, 50)  \
    X(h12, h12, h12CardClick, h12cardRightClick, 51)  \
    X(h13, h13, h13CardClick, h13cardRightClick, 52)  \
    X(c1, c1, c1CardClick, c1cardRigctClick, 27)      \
    X(c2, c2, c2CardClick, c2cardRigctClick, 28)      \
    X(c3, c3, c3CardClick, c3cardRigctClick, 29)      \
    X(c4, c4, c4CardClick, c4cardRigctClick, 30)      \
    X(c5, c5, c5CardClick, c5cardRigctClick, 31)      \
    X(c6, c6, c6CardClick, c6cardRigctClick, 32)      \
    X(c7, c7, c7CardClick, c7cardRigctClick, 33)      \
    X(c8, c8, c8CardClick, c8cardRigctClick, 34)      \
    X(c9, c9, c9CardClick, c9cardRigctClick, 35)      \
    X(c10, c10, c10CardClick, c10cardRigctClick, 36)  \
    X(c11, c11, c11CardClick, c11cardRigctClick, 37)  \
    X(c12, c12, c12CardClick, c12cardRigctClick, 38)  \
    X(c13, c13, c13CardClick, c13cardRigctClick, 39)  \
    X(d1, d1, d1CardClick, d1cardRightclick, 14)      \
    X(d2, d2, d2CardClick, d2cardRightclick, 15)      \
    X(d3, d3, d3CardClick, d3cardRightclick, 16)      \
    X(d4, d4, d4CardClick, d4cardRightclick, 17)      \
    X(d5, d5, d5CardClick, d5cardRightclick, 18)      \
    X(d6, d6, d6CardClick, d6cardRightclick, 19)      \
    X(d7, d7, d7CardClick, d7cardRightclick, 20)      \
    X(d8, d8, d8CardClick, d8cardRightclick, 21)      \
    X(d9, d9, d9CardClick, d9cardRightclick, 22)      \
    X(d10, d10, d10CardClick, d10cardRightclick, 23)  \
    X(d11, d11, d11CardClick, d11cardRightclick, 24)  \
    X(d12, d12, d12CardClick, d12cardRightclick, 25)  \
    X(d13, d13, d13CardClick, d13cardRightclick, 26)

// Its row buttons (a suit in rank order) and rank buttons (spades, diamonds, clubs, hearts).
#define CARD52_BOARD_GROUPS(G)                                              \
    G(ALLSpread, s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12, s13)    \
    G(ALLheart, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11, h12, h13)     \
    G(ALLClubs, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13)     \
    G(ALLDiamonds, d1, d2, d3, d4, d5, d6, d7, d8, d9, d10, d11, d12, d13)  \
    G(ALL_1, s1, d1, c1, h1)                                                \
    G(ALL_2, s2, d2, c2, h2)                                                \
    G(ALL_3, s3, d3, c3, h3)                                                \
    G(ALL_4, s4, d4, c4, h4)                                                \
    G(ALL_5, s5, d5, c5, h5)                                                \
    G(ALL_6, s6, d6, c6, h6)                                                \
    G(ALL_7, s7, d7, c7, h7)                                                \
    G(ALL_8, s8, d8, c8, h8)                                                \
    G(ALL_9, s9, d9, c9, h9)                                                \
    G(ALL_10, s10, d10, c10, h10)                                           \
    G(ALL_11, s11, d11, c11, h11)                                           \
    G(ALL_12, s12, d12, c12, h12)                                           \
    G(ALL_13, s13, d13, c13, h13)

// Its row removals: the right button on a row button; each acts only while the row's ace
// (its first position) holds a stake.
#define CARD52_BOARD_ROW_REMOVALS(R)                                    \
    R(ALL_S_R, s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12, s13)  \
    R(ALL_H_R, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11, h12, h13)  \
    R(ALL_C_R, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13)  \
    R(ALL_D_R, d1, d2, d3, d4, d5, d6, d7, d8, d9, d10, d11, d12, d13)

// The order of the position list also fixes the ticket row in the history. The constructor walks
// the positions and gives them labels from 6 upwards: s1 gets label 6, h1 19, c1 32, d1 45 and d13
// 57, the last of the row's 58 children. Moving an entry moves its label, while its stake is still
// looked up by number, "no40" for h1. A position added or removed changes the number of children
// the row needs.
class Card52Game : public GameDefinition
{
public:
    // The one 52-card definition.
    static const GameDefinition &definition();

    // Fills the tables in an order that matters: the deck comes before the history's card names,
    // and the positions come before the random picks and the ticket row, which read the board.
    // Card codes follow the deck's suit order of spades, diamonds, clubs, hearts, thirteen to a
    // suit. Code 18 is thus the fifth diamond, "5D", and goes to the wheel as rank 5 with suit
    // number 4. The last column of the position list has to agree with this numbering.
    // definition() runs the constructor once, at its first call, and then returns the same
    // constant object.
    Card52Game();
};
