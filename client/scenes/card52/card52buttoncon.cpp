#include "scenes/card52/card52buttoncon.h"
#include "games/Card52Game.h"

#include "core/StoredSettings.h"
#include "core/TimeText.h"

card52buttoncon::card52buttoncon(Scene *scene, TextLabel *gameidText)
    : StakeBoard(scene, Card52Game::definition())
{
    setGameidText(gameidText);
}

QDateTime card52buttoncon::UnixTimeStampToDateTime(long unixTimeStamp)
{
    return TimeText::UnixTimeStampToDateTime(unixTimeStamp);
}

void card52buttoncon::Repeate()
{
    if (applyStakes(lastSoldStakes()))
        updateTicketPrice();
}

void card52buttoncon::ClearSavedData()
{
    StoredSettings::Batch batch;
    for (const BoardPosition &p : table().positions)
        StoredSettings::setInt(p.stakeKey, 0);
}

void card52buttoncon::buyPressed()
{
    // Whatever came of the press, the stored stakes are zeroed: a sale stores its own again,
    // so a repeat after anything but a sale finds none.
    ClearSavedData();
}
