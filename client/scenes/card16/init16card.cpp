/*
 * Sets the shared draw cycle up with the 16-card definition and creates the labels, window and
 * card pictures this screen adds.
 */
#include "scenes/card16/init16card.h"
#include "games/Card16Game.h"

QString init16card::cardName(int code) { return Card16Game::definition().deck.name(code); }

QString init16card::picture(int code) { return Card16Game::definition().deck.card(code).picture; }

init16card::init16card(Scene *scene)
    : DrawCycle(scene, Card16Game::definition()),
      alertwontext(new TextLabel(this)),
      boxwontext(new TextLabel(this)),
      alertwaitwindow(new Panel(this, false))
{
    // Append order fixes the index: "s1" is s[0] and "s16" is s[15].
    for (int k = 1; k <= 16; ++k)
        s.append(new ImageField(this, QStringLiteral("s%1").arg(k)));
}
