// Notices through the desktop's notification service, org.freedesktop.Notifications
// on the session bus: it is asked what it shows (markup in the text or not),
// then given the notice. Both calls go without waiting; each is counted until
// it is answered, so that the program's end can let them arrive.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <functional>

#include "backend_qt.h"

namespace backend {

// The picture of a notice, as the service takes it (its "image-data" hint).
struct NoticeImage {
    int width = 0, height = 0, rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8, channels = 4;
    QByteArray data;
};

QDBusArgument& operator<<(QDBusArgument& out, const NoticeImage& image) {
    out.beginStructure();
    out << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample << image.channels
        << image.data;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, NoticeImage& image) {
    in.beginStructure();
    in >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample >> image.channels >>
        image.data;
    in.endStructure();
    return in;
}

}  // namespace backend

Q_DECLARE_METATYPE(backend::NoticeImage)

namespace backend {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kCallTimeoutMs = 5000;

int g_inFlight = 0;  // calls not yet answered (user-interface thread only)
QEventLoop* g_waiting = nullptr;

// The desktop session's bus. Without its address (no desktop session) the
// bus library would start a bus of its own for the display, on which no
// notification service runs: nothing is sent then.
bool SessionBusKnown() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

void Call(const QString& method, const QList<QVariant>& arguments,
          const std::function<void(const QDBusMessage&)>& answered) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kService, method);
    message.setArguments(arguments);
    ++g_inFlight;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, kCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, answered] {
        answered(watcher->reply());
        watcher->deleteLater();
        if (--g_inFlight == 0 && g_waiting) g_waiting->quit();
    });
}

QVariant PictureOf(HICON icon) {
    const QImage image = IconOf(icon).pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) return {};
    NoticeImage picture;
    picture.width = image.width();
    picture.height = image.height();
    picture.rowStride = static_cast<int>(image.bytesPerLine());
    picture.data = QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    return QVariant::fromValue(picture);
}

void Give(const Notice& notice, const QStringList& shown) {
    QString title = QString::fromLocal8Bit(notice.title.c_str());
    QString text = QString::fromLocal8Bit(notice.text.c_str());
    if (!shown.contains(QStringLiteral("body"))) {
        // A service that shows titles only gets the whole notice as its title.
        title = title.isEmpty() ? text : title + QStringLiteral(": ") + text;
        title.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.clear();
    } else if (shown.contains(QStringLiteral("body-markup"))) {
        text = text.toHtmlEscaped();  // a name may hold '&' or '<'
    }
    QString iconName;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
    switch (notice.icon) {
        case NoticeIcon::Information: iconName = QStringLiteral("dialog-information"); break;
        case NoticeIcon::Warning: iconName = QStringLiteral("dialog-warning"); break;
        case NoticeIcon::Error: iconName = QStringLiteral("dialog-error"); break;
        case NoticeIcon::Picture:
            if (QVariant picture = PictureOf(notice.picture); picture.isValid()) {
                hints.insert(QStringLiteral("image-data"), picture);
            }
            break;
        case NoticeIcon::None: break;
    }
    Call(QStringLiteral("Notify"),
         {QCoreApplication::applicationName(), 0u, iconName, title, text, QStringList{}, hints, -1},
         [](const QDBusMessage&) {});
}

}  // namespace

void SendNotice(const Notice& notice) {
    if (!SessionBusKnown() || !QDBusConnection::sessionBus().isConnected()) return;
    static const bool registered = (qDBusRegisterMetaType<NoticeImage>(), true);
    (void)registered;
    Call(QStringLiteral("GetCapabilities"), {}, [notice](const QDBusMessage& answer) {
        // No service, or none that answers: no word, and no error.
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return;
        Give(notice, answer.arguments().first().toStringList());
    });
}

void AwaitNotices(int milliseconds) {
    if (g_inFlight == 0) return;
    QEventLoop loop;
    g_waiting = &loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    g_waiting = nullptr;
}

}  // namespace backend
