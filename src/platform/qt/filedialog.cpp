// The open-file dialog: the desktop's own where its platform theme offers one
// (GTK's, or the portal's), else the toolkit's, run inside the core's modal
// loop. It opens in the folder used last, which it keeps in a file of its own
// under the user's configuration folder, and offers every file first, as the
// program asks (no filter), then the media it reads.
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QUrl>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeView>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include "backend_qt.h"
#include "../win32/internal.h"

namespace backend {

namespace {

const QString kEveryFile = QStringLiteral("All files (*)");

// Every file first (the program names no filter), then the videos and sound
// files the engine reads, in either letter case.
QStringList Filters() {
    static const char* const kExtensions[] = {
        "mp4", "m4v", "mov", "mkv", "webm", "avi", "wmv", "asf", "flv", "ts", "mts", "m2ts", "mpg", "mpeg", "vob",
        "ogv", "3gp", "m4a", "mka", "wma", "ogg", "oga", "opus", "mp3", "aac", "ac3", "dts", "flac", "wav"};
    QStringList patterns;
    for (const char* extension : kExtensions) patterns << QStringLiteral("*.") + QLatin1String(extension);
    for (const char* extension : kExtensions) patterns << QStringLiteral("*.") + QString::fromLatin1(extension).toUpper();
    return {kEveryFile, QStringLiteral("Videos and sound files (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

// ---- the folder used last ---------------------------------------------------------

// The dialog's memory: a file of its own in the user's configuration folder
// (XDG_CONFIG_HOME when absolute, as the standard asks, else ~/.config).
// Written as the user's files are: a new file, then renamed over the name, so
// that a link there is replaced, never followed out of the folder; read only
// when it is a plain file of a sensible size.
constexpr off_t kLongestMemory = 64 * 1024;
const QString kLastFolderKey = QStringLiteral("FileDialog/LastFolder");

std::string ConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return config;
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/.config" : std::string();
}

// The memory's folder, opened without following a link at its name; -1 when
// there is none (nor made, when `make` is set).
int OpenMemoryFolder(bool make) {
    const std::string config = ConfigFolder();
    if (config.empty()) return -1;
    if (make) mkdir(config.c_str(), 0700);
    const int base = open(config.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) return -1;
    if (make) mkdirat(base, "sonelle", 0700);
    const int folder = openat(base, "sonelle", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(base);
    return folder;
}

QString Through(int fd, const char* name = nullptr) {
    QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    if (name) path += QLatin1Char('/') + QLatin1String(name);
    return path;
}

// The folder used last, as remembered; empty when nothing is.
QByteArray RememberedFolder() {
    const int folder = OpenMemoryFolder(false);
    if (folder < 0) return {};
    const int file = openat(folder, "sonelle.conf", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    close(folder);
    if (file < 0) return {};
    struct stat about {};
    QByteArray last;
    if (fstat(file, &about) == 0 && S_ISREG(about.st_mode) && about.st_size <= kLongestMemory) {
        last = QSettings(Through(file), QSettings::IniFormat).value(kLastFolderKey).toByteArray();
    }
    close(file);
    return last;
}

// The folder used last, or the nearest folder above it that is still there,
// or else the current folder.
QString StartFolder() {
    const QByteArray last = RememberedFolder();
    if (last.startsWith('/')) {
        for (QString folder = QFile::decodeName(last);; folder = QFileInfo(folder).path()) {
            if (QFileInfo(folder).isDir()) return folder;
            if (folder == QStringLiteral("/")) break;
        }
    }
    return QDir::currentPath();
}

// Kept as bytes: a folder's name need not be UTF-8.
void RememberFolderOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return;
    const int folder = OpenMemoryFolder(true);
    if (folder < 0) return;
    char name[32];
    int file = -1;
    for (int attempt = 0; file < 0 && attempt < 100; ++attempt) {
        std::snprintf(name, sizeof name, ".sonelle.conf.%08x", static_cast<unsigned>(random()));
        file = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0 && errno != EEXIST) break;
    }
    if (file >= 0) {
        close(file);
        QSettings memory(Through(folder, name), QSettings::IniFormat);
        memory.setValue(kLastFolderKey, QByteArray::fromStdString(slash == 0 ? "/" : path.substr(0, slash)));
        memory.sync();
        if (memory.status() != QSettings::NoError || renameat(folder, name, folder, "sonelle.conf") != 0) {
            unlinkat(folder, name, 0);
        }
    }
    close(folder);
}

// ---- the desktop's dialog ---------------------------------------------------------

// The desktop's dialog, where the platform theme has one: the toolkit then
// makes none of its own widgets (and never offers it to a class of ours).
QFileDialog* DesktopDialog(QWidget* parent, const QString& folder) {
    auto* dialog = new QFileDialog(parent, QStringLiteral("Open"), folder);
    if (dialog->findChild<QFileSystemModel*>()) {
        delete dialog;
        return nullptr;
    }
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilters(Filters());
    dialog->selectNameFilter(kEveryFile);
    return dialog;
}

// The desktop's dialog gives back a name that is not UTF-8 with replacement
// characters in it: the folder's one entry whose name reads so is the file.
std::string RawPath(const QString& chosen) {
    const std::string path = QFile::encodeName(chosen).toStdString();
    struct stat st {};
    if (!chosen.contains(QChar::ReplacementCharacter) || lstat(path.c_str(), &st) == 0) return path;
    const QFileInfo info(chosen);
    const QByteArray folder = QFile::encodeName(info.path());
    QByteArray found;
    int matches = 0;
    if (DIR* dir = opendir(folder.constData())) {
        while (const dirent* entry = readdir(dir)) {
            if (QString::fromUtf8(entry->d_name) == info.fileName()) {
                found = entry->d_name;
                ++matches;
            }
        }
        closedir(dir);
    }
    return matches == 1 ? (folder + '/' + found).toStdString() : path;
}

// ---- the toolkit's dialog ---------------------------------------------------------

// A name is bytes on Linux. Qt reads a folder as UTF-8 and leaves out every
// name that is not valid UTF-8 (its text could not give the bytes back), so
// the dialog would never offer such a file. The dialog lists those files
// itself, below Qt's list, each with its exact bytes, and returns the bytes of
// the one picked.
class OpenFileDialog : public QFileDialog {
public:
    OpenFileDialog(QWidget* parent, const QString& folder) : QFileDialog(parent, QStringLiteral("Open"), folder) {
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(QFileDialog::ExistingFile);
        setOption(QFileDialog::HideNameFilterDetails);
        setNameFilters(Filters());
        selectNameFilter(kEveryFile);
        ShowColumnsWhole();
        otherLabel_ = new QLabel(QStringLiteral("Files whose names are not UTF-8:"), this);
        others_ = new QListWidget(this);
        others_->setObjectName(QStringLiteral("undecodableList"));
        others_->setMaximumHeight(others_->fontMetrics().height() * 6);  // a few names; Qt's list keeps the room
        otherLabel_->setBuddy(others_);
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            const int row = grid->rowCount();
            grid->addWidget(otherLabel_, row, 0, 1, grid->columnCount());
            grid->addWidget(others_, row + 1, 0, 1, grid->columnCount());
        }
        // Qt's model says when the dialog shows another folder, however it got there.
        if (auto* model = findChild<QFileSystemModel*>()) {
            connect(model, &QFileSystemModel::rootPathChanged, this, [this](const QString& folder) {
                ListUndecodable(folder);
            });
        }
        connect(others_, &QListWidget::itemSelectionChanged, this, [this] { OtherSelected(); });
        connect(others_, &QListWidget::itemActivated, this, [this] { accept(); });
        // A pick in Qt's list or a typed name takes over from a pick here.
        for (auto* view : findChildren<QAbstractItemView*>()) {
            if (view == others_ || !view->selectionModel()) continue;
            connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    [this](const QItemSelection& selected) {
                        if (!selected.isEmpty()) others_->clearSelection();
                    });
        }
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            connect(edit, &QLineEdit::textEdited, others_, &QListWidget::clearSelection);
        }
        ListUndecodable(directory().absolutePath());
    }

    // The path picked in the list of undecodable names, or empty.
    const QByteArray& RawChoice() const { return rawChoice_; }

    void accept() override {
        rawChoice_.clear();
        const QList<QListWidgetItem*> picked = others_->selectedItems();
        if (!picked.isEmpty()) {
            rawChoice_ = folder_ + '/' + picked.first()->data(Qt::UserRole).toByteArray();
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    // The details (size, type, date) as wide as what they show, the names in
    // the rest; the dialog wide enough for long names beside them, within the
    // screen, whatever the font's size.
    void ShowColumnsWhole() {
        setViewMode(QFileDialog::Detail);
        if (auto* tree = findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* header = tree->header();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int column = 1; column < header->count(); ++column) {
                header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
            }
        }
        const QFontMetrics metrics = fontMetrics();
        QSize size(metrics.averageCharWidth() * 140, metrics.height() * 32);
        if (QScreen* shown = screen()) size = size.boundedTo(shown->availableGeometry().size() * 9 / 10);
        resize(size.expandedTo(minimumSizeHint()));
        // The places on the left (with the videos folder where the desktop
        // has one), as wide as their names.
        QList<QUrl> places = sidebarUrls();
        const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        if (!videos.isEmpty() && QFileInfo(videos).isDir() && QDir(videos) != QDir::home()) {
            places << QUrl::fromLocalFile(videos);
            setSidebarUrls(places);
        }
        auto* sidebar = findChild<QListView*>(QStringLiteral("sidebar"));
        auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter"));
        if (sidebar && splitter && splitter->count() == 2) {
            const int placesWidth = sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() +
                                    sidebar->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
            sidebar->setMinimumWidth(placesWidth);
            splitter->setSizes({placesWidth, std::max(1, size.width() - placesWidth)});
        }
    }

    void ListUndecodable(const QString& folder) {
        others_->clear();
        folder_ = QFile::encodeName(folder);
        if (DIR* dir = opendir(folder_.constData())) {
            while (const dirent* entry = readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name.startsWith('.')) continue;                       // hidden, as in Qt's list
                if (QString::fromUtf8(name).toUtf8() == name) continue;  // Qt lists it
                struct stat st {};
                if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0 || S_ISDIR(st.st_mode)) continue;
                auto* item = new QListWidgetItem(QString::fromUtf8(name), others_);
                item->setData(Qt::UserRole, name);
            }
            closedir(dir);
        }
        others_->sortItems();
        const bool any = others_->count() > 0;
        otherLabel_->setVisible(any);
        others_->setVisible(any);
    }

    // Picking here is picking nothing in Qt's list, and the Open button takes it.
    void OtherSelected() {
        if (others_->selectedItems().isEmpty()) return;
        if (auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"))) view->clearSelection();
        if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
            if (QPushButton* open = buttons->button(QDialogButtonBox::Open)) open->setEnabled(true);
        }
    }

    QLabel* otherLabel_ = nullptr;
    QListWidget* others_ = nullptr;
    QByteArray folder_;
    QByteArray rawChoice_;
};

}  // namespace

bool RunOpenFileDialog(HWND owner, std::string& path) {
    QWidget* parent = WidgetOf(owner);
    const QString folder = StartFolder();
    QFileDialog* dialog = DesktopDialog(parent, folder);
    OpenFileDialog* own = nullptr;
    if (!dialog) dialog = own = new OpenFileDialog(parent, folder);
    bool finished = false;
    int result = QDialog::Rejected;
    QObject::connect(dialog, &QDialog::finished, [&finished, &result](int r) {
        result = r;
        finished = true;
        PostMessageA(nullptr, WM_NULL, 0, 0);  // lets the loop below look at `finished`
    });
    dialog->open();
    // Our own loop rather than the toolkit's: posted messages keep reaching every
    // window of the thread while the dialog is open.
    if (!core::RunModalLoop(nullptr, [&finished] { return finished; })) dialog->reject();
    const QByteArray raw = own ? own->RawChoice() : QByteArray();
    const QStringList chosen = dialog->selectedFiles();
    delete dialog;
    if (result != QDialog::Accepted) return false;
    if (!raw.isEmpty()) {
        path = raw.toStdString();
    } else if (!chosen.isEmpty()) {
        path = RawPath(chosen.first());
    } else {
        return false;
    }
    if (path.empty()) return false;
    RememberFolderOf(path);
    return true;
}

}  // namespace backend
