#pragma once
// Results set ahead by a test, on test databases only (GAMESERVER_TEST_COMMANDS=1, see
// TestClock): a draw not decided yet is decided with the card and multiplier a test chose,
// so a live test can count on a given card (an ace, a win) instead of waiting for chance.
// Without the variable nothing here is looked at: a production server's results always
// come from the random generator.
#include "games/GameRules.h"
#include "store/Store.h"

namespace TestResults {
// Creates the table when missing (TestClock::prepare calls it).
bool prepare(Store &store);
// The draw gid of the game will be decided as result with ratio. Refused for a draw that
// is decided already, a code outside the game's cards or a ratio below 1.
bool set(Store &store, const GameRules &game, qint64 gid, int result, int ratio, QString *error);
// The result set for the draw, if a test set one (and test commands are on). Serve and the
// test clock hand it to the draw book as ServerConfig::chosenResult.
bool lookup(Store &store, const GameRules &game, qint64 gid, int *result, int *ratio);
} // namespace TestResults
