// The Qt 6 backend of the Win32 core: windows and controls as widgets, the
// toolkit's input turned into posted messages, the queue woken from other threads.
//
// Wake-up: other threads never touch widgets. A post to the user-interface thread
// sends at most one registered event to one waker object; its handler does
// nothing but let a blocked WaitForEvents() return, so that GetMessage (the only
// place that retrieves messages) looks at the queue again.
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>
#include <unistd.h>
#include <xcb/xcb.h>

#include "../win32/backend.h"
#include "../win32/internal.h"

namespace {

// Everything here hangs on g_app, which stays null until Start() has built the toolkit.
// CreateNative() then enters each widget in Widgets(), and the other calls find it again by its
// handle and do nothing when there is none. Input takes the opposite way: a widget's event, or the
// key filter on the application, looks up the handle and passes it to the core's Native functions.
// Painting is the one case that borrows state, through g_paint, which is filled only while a
// window paints.
QApplication* g_app = nullptr;
QObject* g_waker = nullptr;
// True from the first Wake() until the waker has handled its event. Other threads set it and the
// user-interface thread clears it, hence the atomic.
std::atomic<bool> g_wakePending{false};
std::atomic<bool> g_starting{false};
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
// The way back from a widget to its handle; Widgets() is the way there. CreateNative() sets up
// both.
const char* const kHwndProperty = "win32hwnd";

// The QPointer turns null by itself when the toolkit deletes a widget together with its parent, so
// an entry can outlive its widget without dangling.
std::map<HWND, QPointer<QWidget>>& Widgets() {
    static std::map<HWND, QPointer<QWidget>> widgets;
    return widgets;
}

// Null both for a handle that was never entered and for one whose widget is already gone; callers
// need not tell the two apart.
QWidget* WidgetOf(HWND hwnd) {
    auto it = Widgets().find(hwnd);
    return it == Widgets().end() ? nullptr : it->second.data();
}

// Null for widgets the toolkit made for itself, such as a popup menu or the file dialog: they
// carry no such property. The key filter relies on this to leave their keys alone.
HWND HwndOf(const QObject* object) {
    if (!object) return nullptr;
    QVariant v = object->property(kHwndProperty);
    return v.isValid() ? reinterpret_cast<HWND>(v.value<quintptr>()) : nullptr;
}

// An HICON is the address of one of these, made by CreateIconFromImages(); IconOf() casts it back.
struct IconHolder {
    QIcon icon;
};

QIcon IconOf(HICON icon) { return icon ? reinterpret_cast<IconHolder*>(icon)->icon : QIcon(); }

struct PaintContext {
    HWND hwnd = nullptr;
    QPainter* painter = nullptr;
    QWidget* widget = nullptr;
};
// The paint in progress, if any. Its address serves as the HDC, so there is one device context for
// all windows, and what it holds at the moment decides where drawing goes.
PaintContext g_paint;

// Static text follows Win32: '&' marks a mnemonic unless SS_NOPREFIX, and the
// line breaks \r\n, \n\r, \n and \r all break the line.
QString DisplayText(const std::string& text, bool prefix) {
    QString s = QString::fromLocal8Bit(text.c_str());
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    // The lone \r comes last: replaced earlier, it would turn the pair \r\n into two line breaks.
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (prefix) {
        QString out;
        for (int i = 0; i < s.size(); ++i) {
            if (s[i] == QLatin1Char('&')) {
                // A doubled '&' stands for one real '&', and a single one, even at the end, is
                // dropped: "&Save && exit" becomes "Save & exit". The extra ++i steps over the
                // second of the pair.
                if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&')) out += QLatin1Char('&'), ++i;
                continue;
            }
            out += s[i];
        }
        s = out;
    }
    return s;
}

QFont MakeFont(const std::string& face, int points) {
    QFont font(QString::fromLatin1(face.c_str()));
    font.setPointSize(points);
    return font;
}

// ---- the X window manager -------------------------------------------------------------

xcb_connection_t* X11Connection() {
    // Null before Start() and on any platform other than X11 (Wayland, offscreen). Callers take
    // that as "no window manager to talk to" and return.
    auto* x11 = g_app ? g_app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Asking for an atom is a round trip to the X server, so each name is asked for once and then
// remembered. The 0 lets the server create a name it does not know yet.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    static std::map<std::string, xcb_atom_t> atoms;
    auto it = atoms.find(name);
    if (it != atoms.end()) return it->second;
    xcb_atom_t atom = XCB_ATOM_NONE;
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr)) {
        atom = reply->atom;
        // xcb allocates replies with malloc and leaves them to the caller, so this is free and not
        // delete.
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

// A plain dialog with WS_CAPTION and WS_SYSMENU gets the decorations border, title and menu (2 + 8
// + 16 = 26) and the functions move and close (4 + 32 = 36), hence no minimize or maximize box.
MotifHints FrameHints(DWORD style) {
    enum : uint32_t { kHasFunctions = 1, kHasDecorations = 2 };
    enum : uint32_t { kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32 };
    enum : uint32_t { kBorder = 2, kResizeHandles = 4, kTitle = 8, kMenu = 16, kMinimizeButton = 32, kMaximizeButton = 64 };
    MotifHints h{kHasFunctions | kHasDecorations, 0, 0, 0, 0};
    if (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | DS_MODALFRAME)) h.decorations |= kBorder;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so both must be compared; a mere
    // & would give a title to a window that only has a border.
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
    // With format 32 the length counts 32-bit items and not bytes: 20 / 4 = 5. The hints' atom is
    // both the property's name and its type.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, hintsAtom, hintsAtom, 32, sizeof hints / 4, &hints);
    // xcb only buffers requests; the flush sends the hints now, before the window is shown.
    xcb_flush(c);
}

class Waker : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == kWakeEvent) {
            // Cleared on the user-interface thread as the event arrives, so a post made from here
            // on sends a new event.
            g_wakePending.store(false);
            return true;
        }
        return QObject::event(e);
    }
};

// Enter and Escape go to the dialog manager as key messages, and Alt+Space opens
// the window's system menu (if it has one; nothing happens otherwise). Every
// other key is the widgets' own (Tab moves the focus, Space presses a button:
// a button would take Alt+Space for Space).
class KeyFilter : public QObject {
public:
    // Installed on the application, so it sees the events of every object. True swallows the key;
    // false lets it go on to the widget.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(e);
        const bool systemMenu = key->key() == Qt::Key_Space && (key->modifiers() & Qt::AltModifier);
        WPARAM vk = 0;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) vk = VK_RETURN;
        if (key->key() == Qt::Key_Escape) vk = VK_ESCAPE;
        auto* widget = qobject_cast<QWidget*>(watched);
        // A key press passes through the toolkit's native window object before it reaches a
        // widget. Only the widget's turn counts, so one press is handled once.
        if ((!vk && !systemMenu) || !widget) return false;
        HWND top = HwndOf(widget->window());
        // The file dialog and the popup menus are windows without a handle: their Enter and Escape
        // stay with the toolkit.
        if (!top) return false;
        if (systemMenu) {
            core::NativeContextMenu(top);
        } else {
            core::NativeKey(top, vk);
        }
        return true;
    }
};

class TopLevel : public QWidget {
public:
    TopLevel(HWND hwnd, QWidget* owner, Qt::WindowFlags flags) : QWidget(owner, flags), hwnd_(hwnd) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The previous context is put back afterwards, so a paint that runs inside another does
        // not take the outer one's painter away. After the outermost paint the painter is null
        // again and drawing through the HDC does nothing.
        PaintContext outer = g_paint;
        g_paint = PaintContext{hwnd_, &painter, this};
        core::NativePaint(hwnd_);
        g_paint = outer;
    }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();  // the window decides: WM_CLOSE, which a dialog turns into IDCANCEL
        core::NativeCloseRequest(hwnd_);
    }
    void contextMenuEvent(QContextMenuEvent*) override { core::NativeContextMenu(hwnd_); }

private:
    HWND hwnd_;
};

// Silences the toolkit's chatter while it starts and turns its fatal start-up
// failure (no display) into one clear line and a failing exit code. The first
// thing it said ("could not connect to display :9") is the clearest reason.
std::string g_startupReason;

void StartupMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::string line = message.section(QLatin1Char('\n'), 0, 0).toLocal8Bit().constData();
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "Sonelle cannot open its window: %s\n",
                     (g_startupReason.empty() ? line : g_startupReason).c_str());
        std::fflush(stderr);
        // _exit skips the exit handlers and static destructors, which would otherwise run in the
        // middle of the QApplication constructor.
        _exit(1);
    }
    if (!g_starting.load()) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    } else if (g_startupReason.empty()) {
        g_startupReason = line;
    }
}

}  // namespace

namespace backend {

// Calling it again is harmless and returns Started. The text in `problem` is set only with
// NoDisplay; a failure inside the QApplication constructor does not return here but ends the
// process in StartupMessages().
StartResult Start(std::string& problem) {
    if (g_app) return StartResult::Started;
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Another platform named in the environment, such as "offscreen", needs no display and skips
    // the check.
    bool wantsDisplay = platform.isEmpty() || platform.startsWith("xcb");
    if (wantsDisplay && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        problem = "Sonelle cannot open its window: no display (DISPLAY is not set)";
        return StartResult::NoDisplay;
    }
    // QApplication keeps references to argc and argv for as long as it lives, so they must be
    // static and not locals.
    static int argc = 1;
    static char name[] = "sonelle";
    static char* argv[] = {name, nullptr};
    g_starting.store(true);
    QtMessageHandler previous = qInstallMessageHandler(StartupMessages);
    g_app = new QApplication(argc, argv);
    qInstallMessageHandler(previous);
    g_starting.store(false);
    // The message loop decides when the program ends; the toolkit must not quit because a window
    // was closed.
    QApplication::setQuitOnLastWindowClosed(false);
    // The toolkit titles a window whose caption is empty (a message box's) with
    // the application's name, which would be the program file's, "sonelle". Only
    // the name is set, not a display name: that would be appended to every
    // other title too ("ERROR — Sonelle").
    QCoreApplication::setApplicationName(QStringLiteral("Sonelle"));
    QFont::insertSubstitutions(QStringLiteral("MS Shell Dlg"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    // Made on the user-interface thread, so its events are delivered there. Until it exists,
    // Wake() does nothing.
    g_waker = new Waker;
    g_app->installEventFilter(new KeyFilter);
    // `now` is null when the focus leaves the program; HwndOf() then gives null and the core hears
    // nothing.
    QObject::connect(g_app, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
        if (HWND hwnd = HwndOf(now)) core::NativeFocusChanged(hwnd);
    });
    return StartResult::Started;
}

bool IsStarted() { return g_app != nullptr; }

bool IsUiThread() { return g_app && QThread::currentThread() == g_app->thread(); }

void WaitForEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Without an event loop of the toolkit's own running, processEvents() leaves deferred
    // deletions waiting. Sending them here frees objects such as a closed system menu.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ProcessPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void Wake() {
    // Only the caller that turns the flag from false to true posts: ten posts before the handler
    // runs make one event. postEvent() may be called from any thread and takes ownership of the
    // event.
    if (g_waker && !g_wakePending.exchange(true)) QCoreApplication::postEvent(g_waker, new QEvent(kWakeEvent));
}

// Makes the widget for a handle, links the two and leaves it hidden; ShowNative() shows it. A
// parent handle without a widget counts as no parent.
void CreateNative(const CreateInfo& info) {
    QWidget* parent = WidgetOf(info.parent);
    QWidget* widget = nullptr;
    switch (info.kind) {
        case Kind::TopLevel: {
            Qt::WindowFlags flags = (parent ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint;
            if (info.style & WS_CAPTION) flags |= Qt::WindowTitleHint;
            if (info.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if ((info.style & WS_SYSMENU) && (info.style & WS_MINIMIZEBOX)) flags |= Qt::WindowMinimizeButtonHint;
            // Owned windows are not Qt children: disabling the owner must not disable them.
            auto* top = new TopLevel(info.hwnd, nullptr, flags);
            if (parent) {
                // winId() makes the native window, without which windowHandle() is null. The
                // transient parent then ties the window to its owner for the window manager, in
                // place of a Qt parent.
                top->winId();
                if (parent->windowHandle()) top->windowHandle()->setTransientParent(parent->windowHandle());
            }
            DescribeFrame(top, info.style);
            if (info.fontPoints) top->setFont(MakeFont(info.fontFace, info.fontPoints));
            top->setWindowTitle(QString::fromLocal8Bit(info.text.c_str()));
            QRect r(info.rect.left, info.rect.top, info.rect.right - info.rect.left, info.rect.bottom - info.rect.top);
            top->setGeometry(r);
            // Equal minimum and maximum sizes are also how SetNativeRect() recognises a window the
            // user cannot resize.
            if (!(info.style & WS_THICKFRAME)) top->setFixedSize(r.size());
            widget = top;
            break;
        }
        case Kind::Button: {
            auto* button = new QPushButton(QString::fromLocal8Bit(info.text.c_str()), parent);
            // The default button is set through SetNativeDefault() and Enter goes through the key
            // filter, so the toolkit's own choice of a default is switched off.
            button->setAutoDefault(false);
            button->setFocusPolicy((info.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
            // Copied because the lambda outlives this call, and `info` is only a reference.
            HWND hwnd = info.hwnd;
            QObject::connect(button, &QPushButton::clicked, [hwnd] { core::NativeClicked(hwnd); });
            widget = button;
            break;
        }
        case Kind::Static: {
            auto* label = new QLabel(DisplayText(info.text, !(info.style & SS_NOPREFIX)), parent);
            // Otherwise the label would guess, and text that looks like HTML would be shown as
            // markup.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(((info.style & SS_TYPEMASK) == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) |
                                Qt::AlignTop);
            widget = label;
            break;
        }
        case Kind::StaticIcon: {
            auto* label = new QLabel(parent);
            int size = GetSystemMetrics(SM_CXICON);
            if (info.icon) label->setPixmap(IconOf(info.icon).pixmap(size, size));
            widget = label;
            break;
        }
        case Kind::Progress: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            bar->setRange(0, 100);
            bar->setValue(0);
            widget = bar;
            break;
        }
        case Kind::Custom:
            widget = new QWidget(parent);
            break;
    }
    widget->setProperty(kHwndProperty, QVariant::fromValue(reinterpret_cast<quintptr>(info.hwnd)));
    if (info.kind != Kind::TopLevel) {
        widget->setGeometry(info.rect.left, info.rect.top, info.rect.right - info.rect.left,
                            info.rect.bottom - info.rect.top);
        // An explicit hide is needed: a child that was never hidden appears along with its parent,
        // even if ShowNative() was not called for it.
        widget->hide();
    }
    Widgets()[info.hwnd] = widget;
}

void DestroyNative(HWND hwnd) {
    QWidget* widget = WidgetOf(hwnd);
    // Erased before the hide and the delete, so whatever those set off finds no widget for this
    // handle. Deleting a window also deletes its child widgets; their entries read null until
    // their own DestroyNative(), which then only erases them.
    Widgets().erase(hwnd);
    if (!widget) return;
    if (g_paint.widget == widget) g_paint = PaintContext{};
    widget->hide();
    delete widget;
}

void ShowNative(HWND hwnd, int cmdShow) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return;
    switch (cmdShow) {
        case SW_HIDE: w->hide(); break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED: w->showMinimized(); break;
        case SW_MAXIMIZE: w->showMaximized(); break;
        case SW_RESTORE:
        case SW_SHOWNORMAL: w->showNormal(); break;
        default:
            w->show();
            // Win32 brings a shown window to the front and makes it active. The offscreen platform
            // is left out, and so are child controls, which are not windows to the toolkit.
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
        w->setWindowTitle(QString::fromLocal8Bit(text.c_str()));
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        button->setText(QString::fromLocal8Bit(text.c_str()));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        // The style is read now and not remembered from creation, so a later change of SS_NOPREFIX
        // counts.
        label->setText(DisplayText(text, !(GetWindowLongPtrA(hwnd, GWL_STYLE) & SS_NOPREFIX)));
    }
}

void SetNativeRect(HWND hwnd, const RECT& rect) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return;
    QRect r(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    // A fixed size limits setGeometry() too: a fixed 300 x 200 window asked to become 400 x 250
    // would stay 300 x 200 unless its fixed size changes first.
    if (w->isWindow() && w->minimumSize() == w->maximumSize()) w->setFixedSize(r.size());
    w->setGeometry(r);
}

RECT GetNativeRect(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return RECT{0, 0, 0, 0};
    QRect r = w->geometry();
    // Built from the width because QRect::right() is the last pixel inside, while a RECT's right
    // edge lies just outside: left 10 and width 100 give 110, where right() says 109. The bottom
    // edge works the same way.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void SetNativeFocus(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    if (!w) return;
    if (w->isWindow()) w->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
}

void SetNativeDefault(HWND hwnd, bool isDefault) {
    if (auto* button = qobject_cast<QPushButton*>(WidgetOf(hwnd))) button->setDefault(isDefault);
}

void SetNativeProgress(HWND hwnd, int min, int max, int pos) {
    if (auto* bar = qobject_cast<QProgressBar*>(WidgetOf(hwnd))) {
        bar->setRange(min, max);
        bar->setValue(pos);
    }
}

void SetNativeIcon(HWND hwnd, HICON icon, bool) {
    QWidget* w = WidgetOf(hwnd);
    if (w && w->isWindow()) w->setWindowIcon(IconOf(icon));
}

void UpdateNative(HWND hwnd) {
    // Only schedules a repaint; paintEvent() runs when events are next processed, not before this
    // returns.
    if (QWidget* w = WidgetOf(hwnd)) w->update();
}

SIZE DialogBaseUnits(const std::string& fontFace, int fontPoints) {
    QFontMetrics fm(MakeFont(fontFace, fontPoints));
    int alphabet = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average letter width over 52 letters, rounded to the nearest pixel: an alphabet 390
    // pixels wide gives 390 / 26 = 15, and (15 + 1) / 2 = 8 for the true 7.5.
    return SIZE{(alphabet / 26 + 1) / 2, fm.height()};
}

SIZE MeasureText(const std::string& fontFace, int fontPoints, const std::string& text) {
    QFontMetrics fm(MakeFont(fontFace, fontPoints));
    // Lines wrap at 480 pixels, and the height is large enough not to limit the text. '&' is kept,
    // as for a label with SS_NOPREFIX; the 2 added below leaves a little room around the text.
    QRect r = fm.boundingRect(QRect(0, 0, 480, 100000), Qt::AlignLeft | Qt::TextWordWrap,
                              DisplayText(text, false));
    return SIZE{r.width() + 2, r.height() + 2};
}

RECT ScreenRect() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // The available area leaves out panels and docks. The fixed size serves only when there is no
    // screen at all.
    QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

HICON CreateIconFromImages(const ICONIMAGEDATA* images, int count) {
    // Icons are shared for the whole run: kept here until the process ends.
    static auto* icons = new std::vector<IconHolder*>;
    auto* holder = new IconHolder;
    icons->push_back(holder);
    for (int i = 0; i < count; ++i) {
        QPixmap pixmap;
        // An image that does not decode is skipped. The handle is valid even if none did; it then
        // stands for an empty icon.
        if (pixmap.loadFromData(images[i].png, static_cast<uint>(images[i].pngBytes), "PNG")) {
            holder->icon.addPixmap(pixmap);
        }
    }
    return reinterpret_cast<HICON>(holder);
}

HDC CurrentPaintDC(HWND hwnd) {
    // Null unless this very window is painting now; during another window's paint the handles
    // differ.
    return g_paint.hwnd == hwnd && g_paint.painter ? reinterpret_cast<HDC>(&g_paint) : nullptr;
}

void DrawIconAt(HDC hdc, int x, int y, HICON icon, int size) {
    auto* ctx = reinterpret_cast<PaintContext*>(hdc);
    if (ctx && ctx->painter) ctx->painter->drawPixmap(x, y, IconOf(icon).pixmap(size, size));
}

void FillBackground(HDC hdc, const RECT& rect) {
    auto* ctx = reinterpret_cast<PaintContext*>(hdc);
    if (ctx && ctx->painter && ctx->widget) {
        ctx->painter->fillRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
                               ctx->widget->palette().window());
    }
}

// Starts a move or a resize from the keyboard, which the window manager then carries out on its
// own. Off X11 there is nobody to ask, and nothing happens.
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
    // Such requests go to the root window and not to the window itself; the two substructure masks
    // are what a window manager listens with.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// Builds the popup anew from the menu each time, so changes to the menu show at the next opening.
// popup() returns at once; the choice arrives later as a posted WM_SYSCOMMAND, and the popup
// deletes itself when it closes.
void ShowSystemMenu(HWND hwnd, HMENU menu) {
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
        // Captures the handle and not the widget, so nothing here points at a window that may be
        // gone by then.
        QObject::connect(action, &QAction::triggered, [hwnd, id] { PostMessageA(hwnd, WM_SYSCOMMAND, id, 0); });
    }
    popup->popup(QCursor::pos());
}

// True only with a file chosen and accepted; on a cancel `path` keeps its value.
bool RunOpenFileDialog(HWND owner, std::string& path) {
    QWidget* parent = WidgetOf(owner);
    auto* dialog = new QFileDialog(parent, QStringLiteral("Open"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    bool finished = false;
    int result = QDialog::Rejected;
    // The references to locals hold because the dialog is deleted before this function returns.
    QObject::connect(dialog, &QDialog::finished, [&finished, &result](int r) {
        result = r;
        finished = true;
        PostMessageA(nullptr, WM_NULL, 0, 0);  // lets the loop below look at `finished`
    });
    dialog->open();
    // Our own loop rather than the toolkit's: posted messages keep reaching every
    // window of the thread while the dialog is open.
    if (!core::RunModalLoop(nullptr, [&finished] { return finished; })) dialog->reject();
    // Read before the dialog goes, as the names come from it.
    QStringList chosen = dialog->selectedFiles();
    delete dialog;
    if (result != QDialog::Accepted || chosen.isEmpty()) return false;
    // encodeName() gives the bytes the file system uses, ready for the file functions.
    path = QFile::encodeName(chosen.first()).toStdString();
    return !path.empty();
}

}  // namespace backend
