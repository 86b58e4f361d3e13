// The Qt 6 backend of the Win32 core: windows and controls as widgets, the
// toolkit's input turned into posted messages, the queue woken from other threads.
// Here: the application, its start-up and the wake-up.
//
// Wake-up: other threads never touch widgets. A post to the user-interface thread
// sends at most one registered event to one waker object; its handler does
// nothing but let a blocked WaitForEvents() return, so that GetMessage (the only
// place that retrieves messages) looks at the queue again.
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <xcb/xcb.h>

#include "backend_qt.h"
#include "../win32/internal.h"
#include "../win32/startup.h"

namespace backend {

QApplication* g_app = nullptr;

namespace {

QObject* g_waker = nullptr;
std::atomic<bool> g_wakePending{false};
std::atomic<bool> g_starting{false};
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class Waker : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == kWakeEvent) {
            g_wakePending.store(false);
            return true;
        }
        return QObject::event(e);
    }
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
        _exit(1);
    }
    if (!g_starting.load()) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    } else if (g_startupReason.empty()) {
        g_startupReason = line;
    }
}

// The signals that end a session (a logout's hang-up, a stop, an interrupt)
// reach the user-interface thread through a pipe, where they end the session
// as a logout ends it on Windows; so does a display lost on another thread,
// as the number 0.
int g_signalPipe[2] = {-1, -1};
constexpr unsigned char kDisplayLost = 0;

void OnSignal(int signal) {
    const unsigned char number = static_cast<unsigned char>(signal);
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &number, 1);
    errno = saved;
}

// The toolkit ends the process with exit when its display connection breaks
// (a logout, the X server or the Wayland compositor gone), right after saying
// so. Exit would run the static destructors under the engine's threads, and
// nothing would remove the unfinished file: the session ends here instead,
// when the toolkit speaks.
QtMessageHandler g_previousMessages = nullptr;

bool DisplayLost(const QString& message) {
    auto* x11 = g_app ? g_app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11) return x11->connection() && xcb_connection_has_error(x11->connection());
    // This toolkit's Wayland connection offers no state to ask: what it says
    // just before it ends the process ("The Wayland connection broke", "The
    // Wayland connection experienced a fatal error") is all there is.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
           message.startsWith(QLatin1String("The Wayland connection "));
}

void RunningMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_previousMessages) {
        g_previousMessages(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
    if (type == QtDebugMsg || type == QtInfoMsg || !DisplayLost(message)) return;
    if (IsUiThread()) core::EndSession(1);
    // Said on the toolkit's own event thread (Wayland's), which ends the process
    // as soon as this returns: the user-interface thread ends the session
    // instead, and this thread waits for it, though not for ever.
    OnSignal(kDisplayLost);
    for (int i = 0; i < 100; ++i) usleep(100 * 1000);
}

void WatchSignals() {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, g_app);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        unsigned char number = 0;
        if (read(g_signalPipe[0], &number, 1) == 1) core::EndSession(number == kDisplayLost ? 1 : 128 + number);
    });
    // A write to a display that is gone must fail, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    // A file grown past the process's size limit (ulimit -f) must fail its
    // write, as Windows fails a write past a file system's limit, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace

StartResult Start(std::string& problem) {
    if (g_app) return StartResult::Started;
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    bool wantsDisplay = platform.isEmpty() || platform.startsWith("xcb");
    if (wantsDisplay && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        problem = "Sonelle cannot open its window: no display (DISPLAY is not set)";
        return StartResult::NoDisplay;
    }
    static int argc = 1;
    static char name[] = "sonelle";
    static char* argv[] = {name, nullptr};
    g_starting.store(true);
    QtMessageHandler previous = qInstallMessageHandler(StartupMessages);
    g_app = new QApplication(argc, argv);
    qInstallMessageHandler(previous);
    g_starting.store(false);
    QApplication::setQuitOnLastWindowClosed(false);
    UseWin32Marks(*g_app);
    InstallAccessibility();
    // The toolkit titles a window whose caption is empty (a message box's) with
    // the application's name, which would be the program file's, "sonelle". Only
    // the name is set, not a display name: that would be appended to every
    // other title too ("ERROR — Sonelle").
    QCoreApplication::setApplicationName(QStringLiteral("Sonelle"));
    // Docks and task bars match a Wayland window to its desktop entry (and its
    // icon) by the window's app id, which is this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.sonelle.Sonelle"));
    QFont::insertSubstitutions(QStringLiteral("MS Shell Dlg"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    g_waker = new Waker;
    WatchSignals();
    g_previousMessages = qInstallMessageHandler(RunningMessages);
    g_app->installEventFilter(new KeyFilter);
    QObject::connect(g_app, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
        if (HWND hwnd = HwndOf(now)) core::NativeFocusChanged(hwnd);
    });
    return StartResult::Started;
}

bool IsStarted() { return g_app != nullptr; }

bool IsUiThread() { return g_app && QThread::currentThread() == g_app->thread(); }

void WaitForEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ProcessPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void Wake() {
    if (g_waker && !g_wakePending.exchange(true)) QCoreApplication::postEvent(g_waker, new QEvent(kWakeEvent));
}

}  // namespace backend
