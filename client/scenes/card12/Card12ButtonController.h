#pragma once
// The 12-card bet board: stakes on the twelve face cards, bought as a "12card" ticket.
// Each card has its stake (sj_chip_point), the label showing it (sj_chip_text) and its
// chip marker (sj_chip), with the add and removal bound to it (SJCardClick,
// SJCardRightClick); these and the group buttons (AllKings, ...) are generated from the
// board's lists in games/Card12Game.h.
#include "board/BoardMembers.h"
#include "board/StakeBoard.h"
#include "games/Card12Game.h"

#include <QDateTime>
#include <QtQml/qqmlregistration.h>

class Card12ButtonController : public StakeBoard
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the 12-card scene")
    CARD12_BOARD_POSITIONS(BOARD_POSITION_PROPERTIES)
public:
    explicit Card12ButtonController(Scene *scene, TextLabel *gameidText = nullptr);

    CARD12_BOARD_POSITIONS(BOARD_POSITION_MEMBERS)
    CARD12_BOARD_GROUPS(BOARD_GROUP_MEMBERS)

    static QDateTime UnixTimeStampToDateTime(long unixTimeStamp);
};
