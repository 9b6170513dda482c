/*
 * Gives window tests a logged-in agent, canned server answers and helpers that read items by name.
 * A test calls setUpCase once, registers answers through quietServer and emptyHistory, then lets
 * frames() drive the clock, the network and the event loop together. The reading helpers turn a
 * missing item into false or a marker text instead of dereferencing null.
 */
#include "GameGuiTest.h"

#include "core/Fields.h"
#include "core/FrameClock.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>

bool GameGuiTest::setUpCase()
{
    if (!m_dir.isValid())
        return false;
    Sound::setAudioEnabled(false);
    StoredSettings::setDataDir(m_dir.path());
    StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
    StoredSettings::setString(QStringLiteral("uname"), QStringLiteral("agent7"));
    StoredSettings::setString(QStringLiteral("balance"), QStringLiteral("1500"));
    StoredSettings::setInt(QStringLiteral("Show"), 1);
    return true;
}

void GameGuiTest::frames(FakeTransport &net, double seconds)
{
    for (double t = 0; t < seconds; t += 1.0 / 60) {
        // The order matters: requests sent during the advance are in flight when deliverAll looks
        // for them, and the event loop then handles what the answers changed.
        FrameClock::instance()->advance(1.0 / 60);
        net.deliverAll();
        QCoreApplication::processEvents();
    }
}

QByteArray GameGuiTest::details(double timeleft, qint64 gameid)
{
    return QStringLiteral(R"({"message":"success","gameid":%1,"timeleft":%2})").arg(gameid).arg(timeleft).toUtf8();
}

void GameGuiTest::quietServer(FakeTransport &net, const QByteArray &details, int won)
{
    // Rules match by URL text when a request is sent, so these must be registered before the
    // window asks.
    net.answer(QStringLiteral("method=gameid"), details);
    net.answer(QStringLiteral("method=getbalance"), R"({"message":"success","balance":"1500"})");
    net.answer(QStringLiteral("method=lastwon"), QStringLiteral(R"({"message":"success","won":%1})").arg(won).toUtf8());
}

void GameGuiTest::emptyHistory(FakeTransport &net)
{
    net.answer(QStringLiteral("method=getusertickets"), R"({"message":"success","tickets":[]})");
    net.answer(QStringLiteral("method=getallresult"), R"({"message":"success","results":[]})");
}

QRectF GameGuiTest::sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

bool GameGuiTest::onScreen(GuiHarness &gui, const QString &name)
{
    QQuickItem *it = gui.item(name);
    // isVisible is also false when a parent is hidden.
    return it && it->isVisible() && it->width() > 0 && it->height() > 0;
}

QString GameGuiTest::text(GuiHarness &gui, const QString &name)
{
    QQuickItem *it = gui.item(name);
    // The marker makes a failed comparison name the item that was not found.
    return it ? it->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
}

QString GameGuiTest::accessibleName(GuiHarness &gui, const QString &name)
{
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(gui.item(name));
    return i ? i->text(QAccessible::Name) : QStringLiteral("<no accessible>");
}

bool GameGuiTest::usable(GuiHarness &gui, const QString &name)
{
    QQuickItem *b = gui.item(name);
    // An item without the property reads as false.
    return b && b->property("enabledState").toBool();
}
