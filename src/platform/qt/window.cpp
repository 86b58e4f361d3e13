// Windows as widgets: each handle's widget, top-level windows and their frames
// as the X window manager is told them, and what every window's widget shows.
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>
#include <xcb/xcb.h>

#include "backend_qt.h"
#include "../win32/internal.h"

namespace backend {

namespace {

const char* const kHwndProperty = "win32hwnd";

std::map<HWND, QPointer<QWidget>>& Widgets() {
    static std::map<HWND, QPointer<QWidget>> widgets;
    return widgets;
}

// ---- the X window manager -------------------------------------------------------------

xcb_connection_t* X11Connection() {
    auto* x11 = g_app ? g_app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    static std::map<std::string, xcb_atom_t> atoms;
    auto it = atoms.find(name);
    if (it != atoms.end()) return it->second;
    xcb_atom_t atom = XCB_ATOM_NONE;
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr)) {
        atom = reply->atom;
        std::free(reply);
    }
    return atoms[name] = atom;
}

// The Motif hints: the decorations the window manager draws and the functions
// it offers, as a top-level's styles describe them. The toolkit's own hints, for
// a caption without boxes, name the functions only and leave the decorations
// to the window manager, which then draws every box.
struct MotifHints {
    uint32_t flags, functions, decorations;
    int32_t inputMode;
    uint32_t status;
};

MotifHints FrameHints(DWORD style) {
    enum : uint32_t { kHasFunctions = 1, kHasDecorations = 2 };
    enum : uint32_t { kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32 };
    enum : uint32_t { kBorder = 2, kResizeHandles = 4, kTitle = 8, kMenu = 16, kMinimizeButton = 32, kMaximizeButton = 64 };
    MotifHints h{kHasFunctions | kHasDecorations, 0, 0, 0, 0};
    if (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | DS_MODALFRAME)) h.decorations |= kBorder;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        h.decorations |= kTitle;
        h.functions |= kMove;
    }
    if (style & WS_THICKFRAME) {
        h.decorations |= kResizeHandles;
        h.functions |= kResize;
    }
    if (style & WS_SYSMENU) {  // the menu and the close box; the other boxes only come with it
        h.decorations |= kMenu;
        h.functions |= kClose;
        if (style & WS_MINIMIZEBOX) h.decorations |= kMinimizeButton, h.functions |= kMinimize;
        if (style & WS_MAXIMIZEBOX) h.decorations |= kMaximizeButton, h.functions |= kMaximize;
    }
    return h;
}

void DescribeFrame(QWidget* top, DWORD style) {
    xcb_connection_t* c = X11Connection();
    if (!c) return;
    const auto window = static_cast<xcb_window_t>(top->winId());  // made now if need be, before it is shown
    xcb_atom_t hintsAtom = Atom(c, "_MOTIF_WM_HINTS");
    MotifHints hints = FrameHints(style);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, hintsAtom, hintsAtom, 32, sizeof hints / 4, &hints);
    xcb_flush(c);
}

class TopLevel : public QWidget {
public:
    TopLevel(HWND hwnd, Role role, DWORD style, Qt::WindowFlags flags)
        : QWidget(nullptr, flags), hwnd_(hwnd), role_(role), style_(style) {}
    Role role() const { return role_; }

    // Watches the states that the user gives the window from outside the
    // program: its window handle must exist.
    void KeepBoxes() {
        connect(windowHandle(), &QWindow::windowStateChanged, this, &TopLevel::StateChanged);
    }
    // The program itself may put any window in any state (ShowWindow).
    void Ask(Qt::WindowState state) { asked_ = state; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PaintContext outer = g_paint;
        g_paint = PaintContext{hwnd_, &painter, this};
        core::NativePaint(hwnd_);
        g_paint = outer;
    }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();  // the window decides: WM_CLOSE, which a dialog turns into IDCANCEL
        core::NativeCloseRequest(hwnd_);
    }
    // A right click anywhere in the window (a control passes it on), or the
    // toolkit's own keyboard request.
    void contextMenuEvent(QContextMenuEvent* e) override {
        core::NativeContextMenu(hwnd_, e->reason() == QContextMenuEvent::Keyboard);
    }
    // Files from the file manager: local files only, offered to the window that
    // takes them while it is enabled.
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (!LocalFiles(e->mimeData()).empty() && core::FileDropTarget(hwnd_)) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (core::FileDropTarget(hwnd_)) e->acceptProposedAction(); else e->ignore();
    }
    void dropEvent(QDropEvent* e) override {
        if (core::NativeFilesDropped(hwnd_, LocalFiles(e->mimeData()))) e->acceptProposedAction();
    }

private:
    // A window has only the boxes its styles give it, but a decoration the
    // toolkit draws itself (Wayland's) shows minimise and maximise buttons on
    // every window, and some window managers offer them all the same. A state
    // without its box is undone at once: a maximised dialog would keep its
    // controls in a corner, and a minimised box with no task bar to bring it
    // back would leave its disabled owner behind it for good.
    void StateChanged(Qt::WindowState state) {
        if (state == Qt::WindowNoState) asked_ = state;
        if (state == asked_ || !isVisible()) return;
        // Undone once the toolkit has taken the new state up: a compositor
        // ignores a request to leave a state it is still waiting to see taken.
        if ((state == Qt::WindowMaximized || state == Qt::WindowFullScreen) && !(style_ & WS_MAXIMIZEBOX)) {
            QTimer::singleShot(0, this, [this] {
                if (windowHandle()->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
                    windowHandle()->setWindowStates(Qt::WindowNoState);
                }
            });
        } else if (state == Qt::WindowMinimized && !(style_ & WS_MINIMIZEBOX)) {
            // No request takes a window out of the compositor's minimised state:
            // it is shown anew instead.
            QTimer::singleShot(0, this, [this] {
                if (!isVisible()) return;
                hide();
                showNormal();
                raise();
                activateWindow();
            });
        }
    }

    static std::vector<std::string> LocalFiles(const QMimeData* data) {
        std::vector<std::string> files;
        if (!data) return files;
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
        }
        return files;
    }

    HWND hwnd_;
    Role role_;
    DWORD style_;
    Qt::WindowState asked_ = Qt::WindowNoState;
};

// A screen reader's view of a top-level window: a dialog, or an alert that
// reads out its message (its description).
class AccessibleTopLevel : public QAccessibleWidget {
public:
    explicit AccessibleTopLevel(TopLevel* top)
        : QAccessibleWidget(top, top->role() == Role::Alert    ? QAccessible::AlertMessage
                                 : top->role() == Role::Dialog ? QAccessible::Dialog
                                                               : QAccessible::Window) {}
};

// The title a window shows: its caption, or the program's name for an empty one
// (which X window managers would show anyway, and Wayland ones would not).
QString TitleOf(const std::string& caption) {
    QString title = QString::fromLocal8Bit(caption.c_str());
    return title.isEmpty() ? QGuiApplication::applicationName() : title;
}

// The window a box without an owner (the worker's) belongs to: the program's
// active window, or else its first shown one.
QWidget* ProgramWindow() {
    if (dynamic_cast<TopLevel*>(QApplication::activeWindow())) return QApplication::activeWindow();
    for (const auto& [hwnd, widget] : Widgets()) {
        if (auto* top = dynamic_cast<TopLevel*>(widget.data()); top && top->isVisible() && top->role() != Role::Alert) {
            return top;
        }
    }
    return nullptr;
}

QAccessibleInterface* AccessibleFactory(const QString&, QObject* object) {
    auto* top = dynamic_cast<TopLevel*>(object);
    return top ? new AccessibleTopLevel(top) : nullptr;
}

}  // namespace

void InstallAccessibility() { QAccessible::installFactory(AccessibleFactory); }

QWidget* WidgetOf(HWND hwnd) {
    auto it = Widgets().find(hwnd);
    return it == Widgets().end() ? nullptr : it->second.data();
}

HWND HwndOf(const QObject* object) {
    if (!object) return nullptr;
    QVariant v = object->property(kHwndProperty);
    return v.isValid() ? reinterpret_cast<HWND>(v.value<quintptr>()) : nullptr;
}

void CreateNative(const CreateInfo& info) {
    QWidget* parent = WidgetOf(info.parent);
    QWidget* widget = nullptr;
    switch (info.kind) {
        case Kind::TopLevel: {
            // The window manager keeps a box over the window it belongs to,
            // also a box without an owner; the owner (GetOwner) stays as it is.
            QWidget* transient = parent ? parent : info.role == Role::Alert ? ProgramWindow() : nullptr;
            Qt::WindowFlags flags = (transient ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint;
            if (info.style & WS_CAPTION) flags |= Qt::WindowTitleHint;
            if (info.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if ((info.style & WS_SYSMENU) && (info.style & WS_MINIMIZEBOX)) flags |= Qt::WindowMinimizeButtonHint;
            // Owned windows are not Qt children: disabling the owner must not disable them.
            auto* top = new TopLevel(info.hwnd, info.role, info.style, flags);
            if (!info.description.empty()) top->setAccessibleDescription(DisplayText(info.description, false));
            top->winId();
            top->KeepBoxes();
            if (transient && transient->windowHandle()) top->windowHandle()->setTransientParent(transient->windowHandle());
            DescribeFrame(top, info.style);
            if (info.fontPoints) top->setFont(MakeFont(info.fontFace, info.fontPoints));
            top->setWindowTitle(TitleOf(info.text));
            QRect r(info.rect.left, info.rect.top, info.rect.right - info.rect.left, info.rect.bottom - info.rect.top);
            top->setGeometry(r);
            if (!(info.style & WS_THICKFRAME)) top->setFixedSize(r.size());
            widget = top;
            break;
        }
        default:
            widget = CreateControl(info, parent);
            break;
    }
    widget->setProperty(kHwndProperty, QVariant::fromValue(reinterpret_cast<quintptr>(info.hwnd)));
    if (info.kind != Kind::TopLevel) {
        widget->setGeometry(info.rect.left, info.rect.top, info.rect.right - info.rect.left,
                            info.rect.bottom - info.rect.top);
        widget->hide();
    }
    Widgets()[info.hwnd] = widget;
}

void DestroyNative(HWND hwnd) {
    QWidget* widget = WidgetOf(hwnd);
    Widgets().erase(hwnd);
    if (!widget) return;
    if (g_paint.widget == widget) g_paint = PaintContext{};
    widget->hide();
    delete widget;
}

void ShowNative(HWND hwnd, int cmdShow) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return;
    if (auto* top = dynamic_cast<TopLevel*>(w)) {
        if (cmdShow == SW_MINIMIZE || cmdShow == SW_SHOWMINIMIZED) top->Ask(Qt::WindowMinimized);
        if (cmdShow == SW_MAXIMIZE) top->Ask(Qt::WindowMaximized);
        if (cmdShow == SW_RESTORE || cmdShow == SW_SHOWNORMAL) top->Ask(Qt::WindowNoState);
    }
    switch (cmdShow) {
        case SW_HIDE: w->hide(); break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED: w->showMinimized(); break;
        case SW_MAXIMIZE: w->showMaximized(); break;
        case SW_RESTORE:
        case SW_SHOWNORMAL: w->showNormal(); break;
        default:
            w->show();
            if (w->isWindow() && QGuiApplication::platformName() != QLatin1String("offscreen")) {
                w->raise();
                w->activateWindow();
            }
            break;
    }
}

bool IsNativeMinimized(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    return w && w->isWindow() && (w->windowState() & Qt::WindowMinimized);
}

void EnableNative(HWND hwnd, bool enable) {
    if (QWidget* w = WidgetOf(hwnd)) w->setEnabled(enable);
}

void SetNativeText(HWND hwnd, const std::string& text) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return;
    if (w->isWindow()) {
        w->setWindowTitle(TitleOf(text));
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        button->setText(QString::fromLocal8Bit(text.c_str()));
    } else if (auto* label = dynamic_cast<StaticText*>(w)) {
        label->SetDisplayText(DisplayText(text, !(GetWindowLongPtrA(hwnd, GWL_STYLE) & SS_NOPREFIX)));
    }
}

void SetNativeRect(HWND hwnd, const RECT& rect) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return;
    QRect r(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (w->isWindow() && w->minimumSize() == w->maximumSize()) w->setFixedSize(r.size());
    w->setGeometry(r);
}

RECT GetNativeRect(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return RECT{0, 0, 0, 0};
    QRect r = w->geometry();
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void SetNativeFocus(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return;
    // As on Windows, the focus brings its window to the front: after a modal
    // window closes, its owner takes the keyboard back even where no window
    // manager hands it over. Which window has the keyboard is asked of the
    // window system's focus, not of isActiveWindow(), which counts the owner
    // of a box as active while the box has the keyboard.
    QWidget* top = w->window();
    if (w->isWindow() || (QGuiApplication::focusWindow() != top->windowHandle() && top->isVisible() &&
                          QGuiApplication::platformName() != QLatin1String("offscreen"))) {
        top->activateWindow();
    }
    w->setFocus(Qt::OtherFocusReason);
}

void SetNativeAcceptFiles(HWND hwnd, bool accept) {
    // Only a top-level window is a drop target: a drop on a control reaches it
    // through the control's parents.
    if (QWidget* w = WidgetOf(hwnd); w && w->isWindow()) w->setAcceptDrops(accept);
}

void SetNativeFocusCues(HWND hwnd, bool shown) {
    QWidget* w = WidgetOf(hwnd);
    if (!w || !w->isWindow()) return;
    // The style draws the focus of a window that the keyboard has moved it in.
    w->setAttribute(Qt::WA_KeyboardFocusChange, shown);
    w->update();
    for (QWidget* child : w->findChildren<QWidget*>()) child->update();
}

void SetNativeIcon(HWND hwnd, HICON icon, bool) {
    QWidget* w = WidgetOf(hwnd);
    if (w && w->isWindow()) w->setWindowIcon(IconOf(icon));
}

void UpdateNative(HWND hwnd) {
    if (QWidget* w = WidgetOf(hwnd)) w->update();
}

void MoveSizeNative(HWND hwnd, bool size) {
    QWidget* w = WidgetOf(hwnd);
    xcb_connection_t* c = X11Connection();
    if (!w || !w->isWindow() || !c) return;
    // The window manager's own keyboard move or size (_NET_WM_MOVERESIZE).
    constexpr uint32_t kSizeKeyboard = 9, kMoveKeyboard = 10, kFromApplication = 1;
    const QPoint at = QCursor::pos();
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(w->winId());
    event.type = Atom(c, "_NET_WM_MOVERESIZE");
    event.data.data32[0] = static_cast<uint32_t>(at.x());
    event.data.data32[1] = static_cast<uint32_t>(at.y());
    event.data.data32[2] = size ? kSizeKeyboard : kMoveKeyboard;
    event.data.data32[3] = 0;  // no button
    event.data.data32[4] = kFromApplication;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

void ShowSystemMenu(HWND hwnd, HMENU menu, bool atCorner) {
    QWidget* w = WidgetOf(hwnd);
    if (!w || !menu) return;
    auto* popup = new QMenu(w);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        UINT id = GetMenuItemID(menu, i);
        if (id == 0) {
            popup->addSeparator();
            continue;
        }
        char text[256];
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        QAction* action = popup->addAction(QString::fromLocal8Bit(text));
        QObject::connect(action, &QAction::triggered, [hwnd, id] { PostMessageA(hwnd, WM_SYSCOMMAND, id, 0); });
    }
    popup->popup(atCorner ? w->mapToGlobal(QPoint(0, 0)) : QCursor::pos());
    // From the keyboard the first item is ready for Enter, as in any menu.
    if (atCorner && !popup->actions().isEmpty()) popup->setActiveAction(popup->actions().first());
}

}  // namespace backend
