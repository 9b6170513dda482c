#pragma once
// The Crown game, a game of the test's own: one of five made-up cards (sun, moon, star,
// crown, key) is drawn on a one-ring wheel. Nothing outside this file and its screens
// (CrownScreens.h) knows it.
#include "core/tables/GameDefinition.h"

// Its board's positions: the crown first, then the sky and the key, each sent under its
// card code (the board order is not the code order).
#define CROWN_BOARD_POSITIONS(X)                \
    X(crown_, crown, CrownClick, CrownRightClick, 4) \
    X(sun_, sun, SunClick, SunRightClick, 1)     \
    X(moon_, moon, MoonClick, MoonRightClick, 2) \
    X(star_, star, StarClick, StarRightClick, 3) \
    X(key_, key, KeyClick, KeyRightClick, 5)

#define CROWN_BOARD_GROUPS(G) G(AllSky, sun, moon, star)

class CrownGame : public GameDefinition
{
public:
    static const GameDefinition &definition()
    {
        static const CrownGame game;
        return game;
    }

    CrownGame()
    {
        code = QStringLiteral("crown");

        // Card code k is the k-th card, its picture its name in small letters.
        const QStringList names{"SUN", "MOON", "STAR", "CROWN", "KEY"};
        for (int c = 1; c <= 5; ++c)
            deck.cards.append({names.at(c - 1), names.at(c - 1).toLower(), c, 0, QString()});

        // A short strip, a countdown five seconds short of "timeleft", every mark.
        draw.resultsKept = 4;
        draw.timeleftOffset = -5;
        draw.marks = marks({MarkAction::DrawMoment, MarkAction::LastChance, MarkAction::LastChanceOver,
                            MarkAction::BettingClosed, MarkAction::ClosedOver});
        draw.detailsAtStop = true;
        draw.visResultLog = QStringLiteral("Crown result shown");

        wheel.singleRing = true;
        for (int c = 1; c <= 5; ++c)
            wheel.ring1.append({c, QString(), deck.name(c)});
        wheel.flickerFrom = 1;
        wheel.flickerTo = 6;

        setBoardPositions({CROWN_BOARD_POSITIONS(BOARD_POSITION_ENTRY)}, QString(), QStringLiteral("_crown_point"));
        setBoardGroups({CROWN_BOARD_GROUPS(BOARD_GROUP_ENTRY)});
        board.randomPicks.insert(2, RandomRule{{}, {}, {}, board.all(), 2});
        board.purchase.totalFirst = true;
        board.purchase.refusalClears = true;

        history.cardNames = deck.names(1, 5);
        history.documentTitle = QStringLiteral("CROWN");
        TicketRowLayout &r = history.ticketRow;
        r.childCount = 11;
        r.cancelButton = 0;
        r.idLabel = 1;
        r.addCell(1, QString(), QStringLiteral("id"));
        r.timeLabel = 2;
        r.resultLabel = 3;
        r.multiplierInResult = true;
        r.totalLabel = 4;
        r.addCell(4, QStringLiteral("Total: "), QStringLiteral("total"));
        r.wonLabel = 5;
        r.addCell(5, QStringLiteral("Won: "), QStringLiteral("win_amount"));
        int label = 6;
        for (const BoardPosition &p : board.positions) {
            r.stakeLabels.append(label);
            r.stakeCaptions.append(QString());
            r.addCell(label++, p.ticketCode + QStringLiteral(": "), QStringLiteral("no%1").arg(p.requestNumber));
        }

        ticket = {QStringLiteral("Game : Crown"), 7};
        screen = {QStringLiteral("Crown"), QStringLiteral("qrc:/qml/Crown.qml")};
    }
};
