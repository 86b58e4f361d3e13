// The Linux piece of the test driver: the layer's start, its timers and its
// file dialog are Qt's. Also the Qt events that the layer's own tests send, to
// check that the layer turns them into the right messages.
#pragma once

#include <QAbstractProxyModel>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <string>

#include "startup.h"

namespace uitest {
namespace native {

inline bool StartUserInterface(std::string& problem) { return platform::StartUserInterface(problem); }

// Posts WM_APP with `lParam` to `hwnd` a few milliseconds from now.
inline void PostLater(HWND hwnd, LPARAM lParam) {
    QTimer::singleShot(5, [hwnd, lParam] { PostMessageA(hwnd, WM_APP, 0, lParam); });
}

inline QFileDialog* ShownFileDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

inline bool FileDialogShown() { return ShownFileDialog() != nullptr; }

inline void CancelFileDialog() {
    if (QFileDialog* dialog = ShownFileDialog()) dialog->reject();
}

// Clicks `path` in the shown file dialog's list, as a user does, and presses
// Open. False, and nothing pressed, while its folder is still being read.
inline bool ChooseInFileDialog(const std::string& path) {
    QFileDialog* dialog = ShownFileDialog();
    if (!dialog) return false;
    const QString file = QString::fromUtf8(path.c_str());
    // What the list does not show (a device, a pipe) is typed in, as a user does.
    const QFileInfo info(file);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) return false;
        edit->setText(file);
        QMetaObject::invokeMethod(dialog, "accept");
        return true;
    }
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (dialog->directory() != QFileInfo(file).absoluteDir()) dialog->setDirectory(QFileInfo(file).absolutePath());
    if (!model || !model->index(file).isValid()) return false;
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    QModelIndex index = model->index(file);
    if (auto* proxy = qobject_cast<QAbstractProxyModel*>(view->model())) index = proxy->mapFromSource(index);
    view->setCurrentIndex(index);
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (dialog->selectedFiles() != QStringList{file}) return false;
    QMetaObject::invokeMethod(dialog, "accept");
    return true;
}

}  // namespace native

// What the window system gives the layer: Qt's own events on the widgets.
namespace qt {

inline QWidget* WidgetOf(HWND hwnd) {
    for (QWidget* w : QApplication::allWidgets()) {
        QVariant v = w->property("win32hwnd");
        if (v.isValid() && reinterpret_cast<HWND>(v.value<quintptr>()) == hwnd) return w;
    }
    return nullptr;
}

// A key pressed and released: to the focused widget of the window.
inline void PressKey(HWND top, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* window = WidgetOf(top);
    QPointer<QWidget> target = window && window->focusWidget() ? window->focusWidget() : window;
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    if (target) QApplication::sendEvent(target, &release);
}

inline void RequestClose(HWND top) {
    if (QWidget* w = WidgetOf(top)) w->close();
}

inline void Click(HWND button) {
    if (auto* w = WidgetOf(button)) QMetaObject::invokeMethod(w, "click");
}

}  // namespace qt
}  // namespace uitest
