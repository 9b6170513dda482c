/*
 * Prepares the process-wide settings a live test case runs under and undoes part of them:
 * setUpCase goes first, tearDown follows each test, tearDownCase comes last.
 */
#include "LiveGameTest.h"

#include "core/Fields.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/StoredSettings.h"
#include "history/HistoryController.h"
#include "scenes/SceneCatalog.h"

bool LiveGameTest::setUpCase(Lobby lobby)
{
    if (!m_dir.isValid())
        return false;
    StoredSettings::setDataDir(m_dir.path());
    Log::install(m_dir.path());
    Sound::setAudioEnabled(false);
    SceneCatalog::registerAll();
    if (lobby == Lobby::Quiet)
        SceneManager::instance()->registerScene(QStringLiteral("Menu"), QString(), [] { return new Scene(QStringLiteral("Menu")); });
    return true;
}

void LiveGameTest::tearDown()
{
    // The scene ends while m_clock still exists, so its routines stop before the clock goes.
    if (Scene *s = SceneManager::instance()->scene())
        s->end();
    m_clock.reset();
    HistoryController::setToday(nullptr);
}

void LiveGameTest::tearDownCase() { Log::uninstall(); }
