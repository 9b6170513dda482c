#include "scenes/card16/init16card.h"

QString init16card::cardName(int code) { return GameDefinition::of(Game::Card16).deck.name(code); }

QString init16card::picture(int code) { return GameDefinition::of(Game::Card16).deck.card(code).picture; }

init16card::init16card(Scene *scene)
    : DrawCycle(scene, GameDefinition::of(Game::Card16)),
      alertwontext(new TextLabel(this)),
      boxwontext(new TextLabel(this)),
      alertwaitwindow(new Panel(this, false))
{
    for (int k = 1; k <= 16; ++k)
        s.append(new ImageField(this, QStringLiteral("s%1").arg(k)));
}
