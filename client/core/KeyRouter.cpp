/*
 * Filters key events on their way to a QQuickWindow: true stops the event, false lets Qt deliver
 * it. Only a press is offered to the scene; a release goes on to the focused item, or is dropped
 * like a press when that item is hidden.
 */
#include "core/KeyRouter.h"
#include "core/Log.h"
#include "core/Scene.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

bool KeyRouter::isTextField(const QQuickItem *item)
{
    // inherits() matches by class name, so items derived from these two count as well.
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
           && !item->property("readOnly").toBool();
}

bool KeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto *window = qobject_cast<QQuickWindow *>(watched);
    if (!window)
        return false;
    const QQuickItem *focus = window->activeFocusItem();
    // isVisible() is false when the item or any item it is in is hidden.
    const bool focusShown = !focus || focus->isVisible();
    if (focusShown && isTextField(focus))
        return false;
    if (event->type() == QEvent::KeyPress) {
        Scene *scene = SceneManager::instance()->scene();
        if (scene && scene->offerKey(*static_cast<QKeyEvent *>(event)))
            return true;
    }
    if (!focusShown) {
        qCDebug(lcApp) << "key dropped: the focus is in a window that is closed";
        return true;
    }
    return false;
}
