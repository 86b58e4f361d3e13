// The Linux piece of the test driver: the layer's start, its timers and its
// file dialog are Qt's. Also the Qt events that the layer's own tests send, to
// check that the layer turns them into the right messages.
#pragma once

#include <QAbstractProxyModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "startup.h"

namespace uitest {
namespace native {

// The file dialog's memory of the folder used last is the test's own, in a
// folder made for the run and removed after it.
inline void UseOwnConfiguration() {
    // Never destroyed: the exit handler that removes the folder runs after
    // the statics made later than its registration are gone.
    static const std::string& folder = *[] {
        char made[] = "/tmp/sonelle-config-XXXXXX";
        auto* kept = new std::string(mkdtemp(made) ? made : "");
        if (!kept->empty()) std::atexit([] { std::filesystem::remove_all(folder); });
        return kept;
    }();
    if (!folder.empty()) setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
}

inline bool StartUserInterface(std::string& problem) {
    UseOwnConfiguration();
    return platform::StartUserInterface(problem);
}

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
    // A name that is not UTF-8 is in the dialog's own list of such names.
    const QByteArray bytes = QByteArray::fromStdString(path);
    if (QString::fromUtf8(bytes).toUtf8() != bytes) {
        const qsizetype slash = bytes.lastIndexOf('/');
        const QString folder = QFile::decodeName(bytes.left(slash));
        if (dialog->directory() != QDir(folder)) dialog->setDirectory(folder);
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("undecodableList"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (!list || !buttons) return false;
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->data(Qt::UserRole).toByteArray() != bytes.mid(slash + 1)) continue;
            list->setCurrentRow(row);
            QPushButton* open = buttons->button(QDialogButtonBox::Open);
            if (!open || !open->isEnabled()) return false;
            open->click();
            return true;
        }
        return false;  // not listed (yet)
    }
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

// A right click in the middle of `hwnd`'s widget: the context menu request it
// makes, which a control that has no menu of its own passes to its parent.
inline void RightClick(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return;
    const QPoint at(w->width() / 2, w->height() / 2);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &request);
}

inline void RequestClose(HWND top) {
    if (QWidget* w = WidgetOf(top)) w->close();
}

inline void Click(HWND button) {
    if (auto* w = WidgetOf(button)) QMetaObject::invokeMethod(w, "click");
}

// Files dragged from a file manager and dropped in the middle of `hwnd`'s
// widget, given as URLs (local files as file: URLs). Whether the drop was taken.
inline bool DropUrls(HWND hwnd, const QList<QUrl>& urls) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return false;
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(w->width() / 2, w->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    return drop.isAccepted();
}

inline bool DropFiles(HWND hwnd, const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QFile::decodeName(path.c_str()));
    return DropUrls(hwnd, urls);
}

}  // namespace qt
}  // namespace uitest
