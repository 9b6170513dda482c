#pragma once
// Where the keys pressed in the terminal's window go. A text field of an open window (one
// that is shown) takes what is typed into it, Enter and Escape included. Any other key is
// offered first to the open scene's controllers (a draw screen's board keys, which act
// wherever the focus is); a key none of them takes goes on to the item with the focus,
// unless that item is no longer shown: a window that closes leaves the focus where it was,
// in its field or on its button, and no key reaches them until the window shows again.
#include <QObject>

class QQuickItem;

class KeyRouter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // A text field that takes typing: a text input or edit that is not read-only.
    static bool isTextField(const QQuickItem *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
