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
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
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

// A signal that asks the process to end ends it, even where the user-interface
// thread cannot take it (held in a call that never returns): the default
// action of the alarm then ends it after the session's own ending has had its
// time (the worker's few seconds to remove its file; what remains, a later run
// removes).
constexpr unsigned kSignalGrace = 10;

void OnSignal(int signal) {
    const unsigned char number = static_cast<unsigned char>(signal);
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &number, 1);
    if (number != kDisplayLost) alarm(kSignalGrace);
    errno = saved;
}

// ---- the session bus ----------------------------------------------------------

// The bus library waits for ever for a bus that takes the connection and never
// answers (a stopped bus daemon), and without a bus address it starts a bus
// daemon of its own, left running after the program. The toolkit's
// accessibility bridge and the notices would hold the window up in the first
// case. So before the toolkit starts, the session bus is asked to say
// anything at all within a couple of seconds; one that does not, or none,
// is replaced by an address that fails at once.
constexpr int kBusAnswerMs = 2000;
constexpr char kNoBus[] = "unix:path=/dev/null";  // never a socket

// The socket of a "unix:" bus address (its first), or empty.
std::string BusSocket(const std::string& address, bool& abstract) {
    const std::string first = address.substr(0, address.find(';'));
    if (first.rfind("unix:", 0) != 0) return {};
    std::string value;
    for (std::size_t at = 5; at < first.size();) {
        const std::size_t end = std::min(first.find(',', at), first.size());
        const std::string pair = first.substr(at, end - at);
        at = end + 1;
        for (const char* key : {"path=", "abstract="}) {
            if (pair.rfind(key, 0) != 0) continue;
            abstract = key[0] == 'a';
            value = pair.substr(std::strlen(key));
        }
    }
    // Values are percent-escaped.
    std::string socketName;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && std::isxdigit(static_cast<unsigned char>(value[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(value[i + 2]))) {
            socketName += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            socketName += value[i];
        }
    }
    return socketName;
}

// Whether something at the socket answers the start of the bus's handshake
// within kBusAnswerMs.
bool BusAnswers(const std::string& socketName, bool abstract) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (socketName.empty() || socketName.size() + offset >= sizeof where.sun_path) return false;
    std::memcpy(where.sun_path + offset, socketName.data(), socketName.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + socketName.size() +
                                                    (abstract ? 0 : 1));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusAnswerMs);
    const auto waitFor = [&](short events) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd watch{fd, events, 0};
            const int ready = poll(&watch, 1, static_cast<int>(left.count()));
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return false;
        }
    };
    bool answered = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&where), length) == 0 ||
        ((errno == EAGAIN || errno == EINPROGRESS) && waitFor(POLLOUT))) {
        // The credentials byte, then a request for the ways to authenticate:
        // a bus answers it with the list.
        static const char kHello[] = "\0AUTH\r\n";
        char reply[64];
        answered = send(fd, kHello, sizeof kHello - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kHello - 1) &&
                   waitFor(POLLIN) && recv(fd, reply, sizeof reply, 0) > 0;
    }
    close(fd);
    return answered;
}

// Keeps the session bus only where it answers; otherwise, and where there is
// none, the toolkit meets an address that fails at once. Runs before any
// thread of the toolkit's starts: it changes the environment.
void UseSessionBusOnlyIfItAnswers() {
    std::string address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString();
    const bool given = !address.empty();
    if (!given) {
        // Where the bus library looks next before it would start a bus itself.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty()) address = "unix:path=" + runtime.toStdString() + "/bus";
    }
    bool abstract = false;
    const std::string socketName = BusSocket(address, abstract);
    if (given && socketName.empty()) return;  // another kind of address: the library's own
    if (!socketName.empty() && BusAnswers(socketName, abstract)) return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", kNoBus);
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
    UseSessionBusOnlyIfItAnswers();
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
