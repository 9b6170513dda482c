#include "GameServerFixture.h"

// Placeholder until the gameserver lands: start() reports that there is no server.
GameServerFixture::GameServerFixture() = default;
GameServerFixture::~GameServerFixture() { stop(); }
bool GameServerFixture::start(const Options &, QString *error) { *error = QStringLiteral("gameserver not built yet"); return false; }
void GameServerFixture::stop() {}
void GameServerFixture::kill() {}
bool GameServerFixture::restart(QString *error) { *error = QStringLiteral("gameserver not built yet"); return false; }
QString GameServerFixture::baseUrl() const { return QString(); }
QString GameServerFixture::caFile() const { return QString(); }
QString GameServerFixture::databaseFile() const { return QString(); }
QString GameServerFixture::folder() const { return QString(); }
int GameServerFixture::port() const { return m_port; }
bool GameServerFixture::admin(const QStringList &, QString *) { return false; }
bool GameServerFixture::addAgent(const QString &, const QString &, qint64) { return false; }
QString GameServerFixture::serverBinary() { return qEnvironmentVariable("TERMINAL_GAMESERVER"); }
