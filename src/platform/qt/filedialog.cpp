// The open-file dialog: the toolkit's own file dialog, run inside the core's modal loop.
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <dirent.h>
#include <sys/stat.h>

#include "backend_qt.h"
#include "../win32/internal.h"

namespace backend {

namespace {

// A name is bytes on Linux. Qt reads a folder as UTF-8 and leaves out every
// name that is not valid UTF-8 (its text could not give the bytes back), so
// the dialog would never offer such a file. The dialog lists those files
// itself, below Qt's list, each with its exact bytes, and returns the bytes of
// the one picked.
class OpenFileDialog : public QFileDialog {
public:
    explicit OpenFileDialog(QWidget* parent) : QFileDialog(parent, QStringLiteral("Open")) {
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(QFileDialog::ExistingFile);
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
    auto* dialog = new OpenFileDialog(parent);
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
    const QByteArray raw = dialog->RawChoice();
    QStringList chosen = dialog->selectedFiles();
    delete dialog;
    if (result != QDialog::Accepted) return false;
    if (!raw.isEmpty()) {
        path = raw.toStdString();
        return true;
    }
    if (chosen.isEmpty()) return false;
    path = QFile::encodeName(chosen.first()).toStdString();
    return !path.empty();
}

}  // namespace backend
