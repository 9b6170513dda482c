#pragma once
// The Number bet board: stakes on the numbers 0 to 9, bought as a "number" ticket. It
// carries the twelve positions of the 12-card board: the first ten are the numbers
// (sj_chip_point is number 0 ... hj_chip_point number 9), the last two (hq, hk) are spares
// that stand for no number and are never priced, sent, stored or printed. The members and
// the group buttons are generated from the board's lists in games/NumberGame.h.
#include "board/BoardMembers.h"
#include "board/StakeBoard.h"
#include "games/NumberGame.h"

#include <QDateTime>
#include <QtQml/qqmlregistration.h>

class NumButtonController : public StakeBoard
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the Number scene")
    NUMBER_BOARD_POSITIONS(BOARD_POSITION_PROPERTIES)
    Q_PROPERTY(QString LogoPath MEMBER LogoPath NOTIFY logoPathChanged)
public:
    explicit NumButtonController(Scene *scene, TextLabel *gameidText = nullptr);

    NUMBER_BOARD_POSITIONS(BOARD_POSITION_MEMBERS)
    NUMBER_BOARD_GROUPS(BOARD_GROUP_MEMBERS)

    // The header picture Printpage prints the text under (set with the layout).
    QString LogoPath;
    // Prints the text a under the LogoPath picture on the default printer; false when the
    // picture cannot be loaded or there is no printer (the reason is logged).
    Q_INVOKABLE bool Printpage(const QString &a);

    static QDateTime UnixTimeStampToDateTime(long unixTimeStamp);

signals:
    void logoPathChanged();
};
