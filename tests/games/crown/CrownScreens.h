#pragma once
// The Crown game's screens: its draw screen (the shared draw cycle with its won window and
// loading overlay), its board (the shared board with the members its list generates) and
// its history window, and its row in the scene catalog.
#include "CrownGame.h"
#include "board/BoardMembers.h"
#include "board/StakeBoard.h"
#include "draw/DrawCycle.h"
#include "history/HistoryController.h"
#include "scenes/GameScene.h"
#include "scenes/SceneCatalog.h"

class CrownScreen : public DrawCycle
{
    Q_OBJECT
public:
    explicit CrownScreen(Scene *scene) : DrawCycle(scene, CrownGame::definition()) {}
    Panel *loadingCheckTime() const override { return LOADINGcHECKTIME; }

    TextLabel *alertwinText = new TextLabel(this), *boxwintext = new TextLabel(this);
    Panel *WonAlertWindow = new Panel(this, false), *LOADINGcHECKTIME = new Panel(this, true);

protected:
    TextLabel *wonText() const override { return alertwinText; }
    TextLabel *wonBoxText() const override { return boxwintext; }
    Panel *wonWindow() const override { return WonAlertWindow; }
};

class CrownBoard : public StakeBoard
{
    Q_OBJECT
    CROWN_BOARD_POSITIONS(BOARD_POSITION_PROPERTIES)
public:
    explicit CrownBoard(Scene *scene) : StakeBoard(scene, CrownGame::definition()) {}
    CROWN_BOARD_POSITIONS(BOARD_POSITION_MEMBERS)
    CROWN_BOARD_GROUPS(BOARD_GROUP_MEMBERS)
};

class CrownHistory : public HistoryController
{
    Q_OBJECT
public:
    explicit CrownHistory(Scene *scene) : HistoryController(scene, CrownGame::definition()) {}
};

// Offers the game: its row in the scene catalog, its scene registered.
inline void offerCrown()
{
    SceneCatalog::addGame({&CrownGame::definition(), &GameScene::make<CrownScreen, CrownBoard, CrownHistory>});
}
