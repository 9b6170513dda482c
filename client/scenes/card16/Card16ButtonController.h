#pragma once
// The 16-card bet board: the 12-card board's twelve face cards and the four aces, bought
// as a "16card" ticket. Each card has its stake (sa_chip_point), the label showing it
// (sa_chip_text) and its chip marker (sa_chip), with the add and removal bound to it
// (SACardClick, SACardRightClick); these and the group buttons (AllAce, ...) are generated
// from the board's lists in games/Card16Game.h.
#include "board/BoardMembers.h"
#include "board/StakeBoard.h"
#include "games/Card16Game.h"

#include <QDateTime>
#include <QtQml/qqmlregistration.h>

class Card16ButtonController : public StakeBoard
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the 16-card scene")
    CARD16_BOARD_POSITIONS(BOARD_POSITION_PROPERTIES)
    Q_PROPERTY(QString LogoPath MEMBER LogoPath NOTIFY logoPathChanged)
public:
    explicit Card16ButtonController(Scene *scene, TextLabel *gameidText = nullptr);

    CARD16_BOARD_POSITIONS(BOARD_POSITION_MEMBERS)
    CARD16_BOARD_GROUPS(BOARD_GROUP_MEMBERS)

    // Brings back the stakes of the last ticket sent; the markers follow the stakes, the
    // price label is left as it is.
    Q_INVOKABLE void SetOldChipPoint();
    // Prints the text a under the header picture LogoPath on the default printer. False,
    // with the reason logged, when the picture cannot be loaded or no printer is there.
    Q_INVOKABLE bool Printpage(const QString &a);

    // The header picture Printpage prints above its text.
    QString LogoPath;

    static QDateTime UnixTimeStampToDateTime(long unixTimeStamp);

signals:
    void logoPathChanged();
};
