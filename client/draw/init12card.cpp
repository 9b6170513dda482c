/*
 * Supplies the 12-card screen with its deck lookups and creates its labels, panels and card
 * pictures. The lookups are static because gameTable() hands them to the DrawCycle base as
 * function pointers, before this object's own members exist. The base then works through that
 * table, while VisResult decides from a stored flag whether to ask for the winnings.
 */
#include "draw/init12card.h"

#include "core/Log.h"
#include "core/StoredSettings.h"

namespace {
const char *const kNames[] = {"JS", "QS", "KS", "JD", "QD", "KD", "JC", "QC", "KC",
                              "JH", "QH", "KH", "AS", "AD", "AC", "AH"};
int identity(int code) { return code; }
}

QString init12card::cardName(int code)
{
    return code >= 1 && code <= 16 ? QString::fromLatin1(kNames[code - 1]) : QStringLiteral("");
}

QString init12card::picture(int code)
{
    return code >= 1 && code <= 12 ? QStringLiteral("s%1").arg(code) : QString();
}

int init12card::suitNumber(int code)
{
    if (code >= 1 && code <= 3)
        return 1;
    if (code >= 4 && code <= 6)
        return 2;
    if (code >= 7 && code <= 9)
        return 3;
    // Codes 10 to 12 land here, and so does whatever lies outside 1 to 12, such as 0 or 13.
    return 4;
}

const DrawGameTable &init12card::gameTable()
{
    static const DrawGameTable table{
        Game::Card12, 8, false, -10.0, &init12card::cardName, &init12card::picture, &identity,
        &init12card::suitNumber,
        {{0, &DrawCycle::drawMoment}, {30, &DrawCycle::mark30}, {28, &DrawCycle::mark28},
         {11, &DrawCycle::mark11}, {9, &DrawCycle::mark9}}};
    return table;
}

init12card::init12card(Scene *scene)
    : DrawCycle(scene, gameTable()),
      alertwinText(new TextLabel(this)),
      boxwintext(new TextLabel(this)),
      WonAlertWindow(new Panel(this, false)),
      LOADINGcHECKTIME(new Panel(this, true))
{
    for (int k = 1; k <= 12; ++k)
        s.append(new ImageField(this, QStringLiteral("s%1").arg(k)));
}

void init12card::VisResult()
{
    qCInfo(lcDraw) << "Visresult Called 12 card";
    showAreas();
    ResultShowText->hide();
    // When the stored value is not 1, this call only sets it, so LastWin waits for a later call
    // that finds 1.
    if (StoredSettings::getInt(QStringLiteral("Show")) == 1)
        LastWin();
    else
        StoredSettings::setInt(QStringLiteral("Show"), 1);
}

void init12card::LastWin() { GetWonAmount(); }

void init12card::GetResultUpdate() { LoadingWindoww->hide(); }
