#pragma once
// The 52-card bet board: a stake on each card of a deck, bought as a "52card" ticket.
// Each card has its stake (s1chip_point), the label showing it (s1chip_text) and its chip
// marker (s1chip), with the add and removal bound to it (S1CardClick, s1cardRightClick,
// ...); these, the row and rank buttons (ALLSpread, ALL_7, ...) and the row removals
// (ALL_S_R, ...) are generated from the board's lists in games/Card52Game.h.
//
// Its purchase is the board's (StakeBoard::BuyTicket, bound here as BET) as the 52-card
// table writes it: "total" before the 52 stakes, which go by card code (spades 1-13,
// diamonds 14-26, clubs 27-39, hearts 40-52) while the board and the ticket list them in
// row order (spades, hearts, clubs, diamonds); a refusal clears the board, and the sound
// waits for the second after a sale. Each press of BET zeroes the stored stakes.
#include "board/BoardMembers.h"
#include "board/StakeBoard.h"
#include "games/Card52Game.h"

#include <QDateTime>
#include <QtQml/qqmlregistration.h>

class card52buttoncon : public StakeBoard
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Card52ButtonController) // a QML type name starts with a capital
    QML_UNCREATABLE("made with the 52-card scene")
    CARD52_BOARD_POSITIONS(BOARD_POSITION_PROPERTIES)
public:
    explicit card52buttoncon(Scene *scene, TextLabel *gameidText = nullptr);

    CARD52_BOARD_POSITIONS(BOARD_POSITION_MEMBERS)
    CARD52_BOARD_GROUPS(BOARD_GROUP_MEMBERS)
    CARD52_BOARD_ROW_REMOVALS(BOARD_ROW_REMOVAL_MEMBERS)

    // A distinct random cards staked with one chip each (2, 4, 8, 10 or 12; any other count
    // leaves the board cleared).
    Q_INVOKABLE void CallRandomFunctions(int a) { RandomCard(a); }
    Q_INVOKABLE void Double() { Dubble(); }
    // The stakes of the last ticket this agent sold on the 52-card game, or none, with their
    // price.
    Q_INVOKABLE void Repeate() override;
    // The bet button: checks the price against the balance and sends the ticket.
    Q_INVOKABLE void BET() { BuyTicket(); }
    // The 52 stored stakes become 0 ("total" stays).
    Q_INVOKABLE void ClearSavedData();

    static QDateTime UnixTimeStampToDateTime(long unixTimeStamp);

protected:
    void buyPressed() override;
};
