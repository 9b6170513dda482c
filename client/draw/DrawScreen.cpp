/*
 * Turns a game's wheel settings into what the screen writes while the wheel turns and when it
 * stops. Both texts go to the label from resultText(), with card names supplied by the derived
 * screen's getCard(). At the stop, runStopSteps calls the derived screen's virtual methods first,
 * then writes the text, hides the panels and ends with LastWin.
 */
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

QString DrawScreen::wheelOwnerName() const { return definition().code; }

void DrawScreen::showFlicker(QRandomGenerator &rng)
{
    if (TextLabel *t = resultText())
        t->setText(flickerText(rng));
}

bool DrawScreen::stopsBeforeIndicator() const { return definition().wheel.stopBeforeIndicator; }

namespace {
bool hidePanel(Panel *p)
{
    if (!p)
        return false;
    p->hide();
    return true;
}
} // namespace

bool DrawScreen::runStopSteps(const WheelStop &stop)
{
    GetDetailsNow();
    VisResult();
    GetResultUpdate();
    TextLabel *t = resultText();
    if (!t)
        return false;
    t->setText(stopText(stop));
    // With stopHidesCheckTime off, the panel is neither touched nor required. A missing panel
    // returns false after the text is written but before LastWin.
    if (definition().wheel.stopHidesCheckTime && !hidePanel(loadingCheckTime()))
        return false;
    if (!hidePanel(loadingWindow()))
        return false;
    LastWin();
    return true;
}
