#include "draw/DrawScreen.h"

#include "core/tables/GameDefinition.h"
#include "wheel/WheelPiece.h"

#include <QRandomGenerator>

QString DrawScreen::flickerText(QRandomGenerator &rng) const
{
    // The upper bound is excluded: the highest code of a game never shows in the flicker.
    const WheelTable &w = definition().wheel;
    const int code = int(rng.bounded(w.flickerFrom, w.flickerTo));
    return w.flickerShowsNumber ? QString::number(code) : getCard(code);
}

QString DrawScreen::stopText(const WheelStop &stop) const
{
    if (stop.oneRing)
        return stop.landed ? stop.landed->Label : QString();
    return getCard(stop.mainresult) + QLatin1Char('\n') + QString::number(stop.ratio) + QLatin1Char('X');
}
