// Keys: the few that the dialog manager and the system menu take from the widgets.
#include <QKeyEvent>
#include <QWidget>

#include "backend_qt.h"
#include "../win32/internal.h"

namespace backend {

bool KeyFilter::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    const bool systemMenu = key->key() == Qt::Key_Space && (key->modifiers() & Qt::AltModifier);
    WPARAM vk = 0;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) vk = VK_RETURN;
    if (key->key() == Qt::Key_Escape) vk = VK_ESCAPE;
    auto* widget = qobject_cast<QWidget*>(watched);
    if ((!vk && !systemMenu) || !widget) return false;
    HWND top = HwndOf(widget->window());
    if (!top) return false;
    if (systemMenu) {
        core::NativeContextMenu(top);
    } else {
        core::NativeKey(top, vk);
    }
    return true;
}

}  // namespace backend
