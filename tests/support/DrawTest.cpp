/*
 * Sets up and clears the state shared by draw tests: setUpCase once, then setUp and tearDown
 * around each test, with run() moving the frame clock in between. The transport, settings and
 * scene manager are reached through global state, so the order of these calls matters.
 */
#include "DrawTest.h"

#include "core/Fields.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "scenes/SceneCatalog.h"

#include <QCoreApplication>
#include <QEvent>

bool DrawTest::setUpCase()
{
    if (!m_dir.isValid())
        return false;
    Sound::setAudioEnabled(false);
    StoredSettings::setDataDir(m_dir.path());
    StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
    SceneCatalog::registerAll();
    SceneManager::instance()->registerScene(QStringLiteral("Menu"), QString(), [] { return new Scene(QStringLiteral("Menu")); });
    return true;
}

void DrawTest::setUp(const QString &agent, const QString &balance)
{
    // m_net must be empty here. Otherwise the new transport installs itself first, and the old
    // one's destructor then sets the instance to null.
    m_net = std::make_unique<FakeTransport>();
    StoredSettings::setString(QStringLiteral("uname"), agent);
    if (!balance.isNull())
        StoredSettings::setString(QStringLiteral("balance"), balance);
    StoredSettings::setInt(QStringLiteral("Show"), 0); // as the lobby leaves it
}

void DrawTest::tearDown()
{
    // The old scene goes while the transport is still installed.
    SceneManager::instance()->load(QStringLiteral("Menu"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the screen left is deleted
    m_net.reset();
}

void DrawTest::run(double seconds, double dt)
{
    // The slack absorbs rounding in t: one second stays 60 frames even if the sum ends just below
    // 1.
    for (double t = 0; t < seconds - 1e-9; t += dt)
        FrameClock::instance()->advance(dt);
}
