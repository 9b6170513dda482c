/*
 * Builds the Number screen's fields and extends two DrawCycle steps, the wheel stop and the return
 * to the menu, by changing a panel before each.
 */
#include "scenes/number/initNumcard.h"
#include "games/NumberGame.h"

initNumcard::initNumcard(Scene *scene)
    : DrawCycle(scene, NumberGame::definition()),
      alertwinText(new TextLabel(this)),
      boxwintext(new TextLabel(this)),
      WonAlertWindow(new Panel(this, false)),
      LOADINGcHECKTIME(new Panel(this, true)),
      // The wait overlay covers the wheel until its first stop, as the loading overlay does.
      waitcanvas(new Panel(this, true)),
      Wheel(new Panel(this, true)),
      alertsound(new Sound(this))
{
    for (int k = 1; k <= 10; ++k)
        s.append(new ImageField(this, QStringLiteral("s%1").arg(k)));
}

bool initNumcard::runStopSteps(const WheelStop &stop)
{
    // On false the wheel logs the stop as cut short, and the base steps below do not run.
    if (!waitcanvas)
        return false;
    waitcanvas->hide();
    return DrawCycle::runStopSteps(stop);
}

void initNumcard::gotoMenu()
{
    Wheel->show();
    DrawCycle::gotoMenu();
}
