// Keys: the ones the dialog manager and the buttons answer (Enter, Escape, Tab,
// Space) go to the focused window as key messages, pressed and let go; Alt+Space,
// Shift+F10 and the Menu key open the system menu.
#include <QKeyEvent>
#include <QWidget>

#include "backend_qt.h"
#include "../win32/internal.h"

namespace backend {

namespace {

// Shift as the key messages posted so far have it, so that the dialog manager
// reads it (GetKeyState) as it stood when each key came.
bool g_shiftPosted = false;

WPARAM VirtualKey(const QKeyEvent* key) {
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return VK_TAB;
        case Qt::Key_Space: return VK_SPACE;
        default: return 0;
    }
}

}  // namespace

bool KeyFilter::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    auto* widget = qobject_cast<QWidget*>(watched);
    HWND top = widget ? HwndOf(widget->window()) : nullptr;
    if (!top) return false;
    const bool down = e->type() == QEvent::KeyPress;
    const bool alt = key->modifiers() & Qt::AltModifier;
    // Alt+Space is the window manager's on most Linux desktops: the keys that
    // open a context menu there open the window's menu too.
    const bool menuKey = (key->key() == Qt::Key_Space && alt) || key->key() == Qt::Key_Menu ||
                         (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
    if (menuKey) {
        if (down && !key->isAutoRepeat()) core::NativeContextMenu(top, true);
        return true;
    }
    const WPARAM vk = VirtualKey(key);
    if (!vk) return false;
    if (!down && key->isAutoRepeat()) return true;  // a held key repeats its press only
    const bool shift = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
    if (shift != g_shiftPosted) {
        g_shiftPosted = shift;
        core::NativeKey(top, VK_SHIFT, shift);
    }
    core::NativeKey(top, vk, down);
    return true;
}

}  // namespace backend
