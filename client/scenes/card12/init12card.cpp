/*
 * Sets the shared draw cycle up with the 12-card definition and creates the labels, panels and
 * card pictures this screen adds.
 */
#include "scenes/card12/init12card.h"
#include "games/Card12Game.h"

QString init12card::cardName(int code) { return Card12Game::definition().deck.name(code); }

QString init12card::picture(int code) { return Card12Game::definition().deck.card(code).picture; }

init12card::init12card(Scene *scene)
    : DrawCycle(scene, Card12Game::definition()),
      alertwinText(new TextLabel(this)),
      boxwintext(new TextLabel(this)),
      WonAlertWindow(new Panel(this, false)),
      LOADINGcHECKTIME(new Panel(this, true))
{
    // Names count from 1 but indexes from 0: "s1" is s[0] and "s12" is s[11].
    for (int k = 1; k <= 12; ++k)
        s.append(new ImageField(this, QStringLiteral("s%1").arg(k)));
}
