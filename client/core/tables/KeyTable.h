#pragma once
// The keys of a draw screen and its bet board: which key starts which operation, as the
// legend names them. Every game gets the same action keys (standard()); what differs per
// game is how its positions are typed (BoardPosition::keys) and the legend's line on it.
#include <QString>
#include <QVector>

// What a key does: what a click on that button of the screen does.
enum class KeyAction {
    Chip,     // a chip button, by its place on the board
    Buy,      // BUY
    Clear,    // Clear
    Double,   // Double
    Repeat,   // Repeat
    Reprint,  // Reprint
    History,  // History, in the top bar
    Lobby,    // the way back to the lobby, in the top bar
    Legend,   // shows or hides the list of keys
    TakeBack, // forgets the keys typed so far of a position
};

struct KeyBinding
{
    int key = 0;        // a Qt::Key
    KeyAction action = KeyAction::Clear;
    int chip = -1;      // Chip: the chip's place on the board, 0 the first
    QString name;       // the key as the legend and the documentation name it ("F1")
};

struct KeyTable
{
    QVector<KeyBinding> bindings;
    // The legend's line on staking a position by typing it ("Rank, then suit: ...").
    QString stakeHint;

    // The binding of a key, or nullptr.
    const KeyBinding *find(int key) const;

    // The action keys every draw screen shares: F1 to F5 the chips in their order on the
    // board, Enter (and the keypad's) BUY, Escape Clear, F6 Double, F7 Repeat, F8 Reprint,
    // F9 History, F10 the lobby, F12 the legend, Backspace takes back a typed key.
    static KeyTable standard();
};
