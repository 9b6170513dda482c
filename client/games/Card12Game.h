#pragma once
// The 12-card game ("12card", scene "12Card"): one of the twelve face cards is drawn.
#include "core/tables/GameDefinition.h"

// The 12-card board's positions in canonical order (see board/BoardMembers.h).
#define CARD12_BOARD_POSITIONS(X)                       \
    X(sj_, sj, SJCardClick, SJCardRightClick, 1)        \
    X(sq_, sq, SQCardClick, SQCardRightClick, 2)        \
    X(sk_, sk, SKCardClick, SKCardRightClick, 3)        \
    X(dj_, dj, DJCardClick, DJCardRightClick, 4)        \
    X(dq_, dq, DQCardClick, DQCardRightClick, 5)        \
    X(dk_, dk, DKCardClick, DKCardRightClick, 6)        \
    X(cj_, cj, CJCardClick, CJCardRightClick, 7)        \
    X(cq_, cq, CQCardClick, CQCardRightClick, 8)        \
    X(ck_, ck, CKCardClick, CKCardRightClick, 9)        \
    X(hj_, hj, HJCardClick, HJCardRightClick, 10)       \
    X(hq_, hq, HQCardClick, HQCardRightClick, 11)       \
    X(hk_, hk, HKCardClick, HKCardRightClick, 12)

// Its group buttons.
#define CARD12_BOARD_GROUPS(G)          \
    G(AllKings, sk, dk, ck, hk)         \
    G(AllQueens, sq, dq, cq, hq)        \
    G(AllJocky, sj, dj, cj, hj)         \
    G(AllSpread, sj, sq, sk)            \
    G(AllDiamond, dj, dq, dk)           \
    G(AllClubs, cj, cq, ck)             \
    G(AllHearts, hj, hq, hk)

class Card12Game : public GameDefinition
{
public:
    // The one 12-card definition.
    static const GameDefinition &definition();

    Card12Game();
    // The ticket row of the 12-card history window (the Number window uses it too).
    static TicketRowLayout ticketRow(const QStringList &stakeCaptions);
    // The face cards by card code: JS, QS, KS, JD, ... KH, then the aces AS, AD, AC, AH
    // (the 16-card deck names them so too).
    static const QStringList &faceCardNames();
};
