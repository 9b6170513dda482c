/*
 * Builds the shared list of key bindings and searches it in order, so the first binding of a key
 * wins.
 */
#include "core/tables/KeyTable.h"

#include <Qt>

const KeyBinding *KeyTable::find(int key) const
{
    // The result points into bindings, so it holds only until that list changes or the table is
    // destroyed.
    for (const KeyBinding &b : bindings)
        if (b.key == key)
            return &b;
    return nullptr;
}

KeyTable KeyTable::standard()
{
    KeyTable t;
    const int chipKeys[] = {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5};
    // Chip places count from 0 and key names from 1, so place 0 is F1 and place 4 is F5.
    for (int i = 0; i < 5; ++i)
        t.bindings.append({chipKeys[i], KeyAction::Chip, i, QStringLiteral("F%1").arg(i + 1)});
    t.bindings.append({Qt::Key_Return, KeyAction::Buy, -1, QStringLiteral("Enter")});
    // Qt gives the keypad's Enter its own code, so it needs a second binding.
    t.bindings.append({Qt::Key_Enter, KeyAction::Buy, -1, QStringLiteral("keypad Enter")});
    t.bindings.append({Qt::Key_Escape, KeyAction::Clear, -1, QStringLiteral("Esc")});
    t.bindings.append({Qt::Key_F6, KeyAction::Double, -1, QStringLiteral("F6")});
    t.bindings.append({Qt::Key_F7, KeyAction::Repeat, -1, QStringLiteral("F7")});
    t.bindings.append({Qt::Key_F8, KeyAction::Reprint, -1, QStringLiteral("F8")});
    t.bindings.append({Qt::Key_F9, KeyAction::History, -1, QStringLiteral("F9")});
    t.bindings.append({Qt::Key_F10, KeyAction::Lobby, -1, QStringLiteral("F10")});
    t.bindings.append({Qt::Key_F12, KeyAction::Legend, -1, QStringLiteral("F12")});
    t.bindings.append({Qt::Key_Backspace, KeyAction::TakeBack, -1, QStringLiteral("Backspace")});
    return t;
}
