/*
 * Builds the 52-card screen's labels, panels and suit pictures on top of DrawCycle, and reads rank
 * text from the definition's deck.
 */
#include "scenes/card52/init52Card.h"
#include "games/Card52Game.h"

init52Card::init52Card(Scene *scene)
    : DrawCycle(scene, Card52Game::definition()),
      alertwinText(new TextLabel(this)),
      boxwintext(new TextLabel(this)),
      WonAlertWindow(new Panel(this, false)),
      LOADINGcHECKTIME(new Panel(this, true)),
      alertsound(new Sound(this)) // nothing on this screen plays it; the draw stops it
{
    // Names are one-based: index 0 is "s1", the spade.
    for (int k = 0; k < 4; ++k)
        m_suits[k] = new ImageField(this, QStringLiteral("s%1").arg(k + 1));
}

QString init52Card::GetNumber(int result) const { return definition().deck.card(result).rankText; }
