// The open-file dialog: the toolkit's own file dialog, run inside the core's modal loop.
#include <QFile>
#include <QFileDialog>

#include "backend_qt.h"
#include "../win32/internal.h"

namespace backend {

bool RunOpenFileDialog(HWND owner, std::string& path) {
    QWidget* parent = WidgetOf(owner);
    auto* dialog = new QFileDialog(parent, QStringLiteral("Open"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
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
    QStringList chosen = dialog->selectedFiles();
    delete dialog;
    if (result != QDialog::Accepted || chosen.isEmpty()) return false;
    path = QFile::encodeName(chosen.first()).toStdString();
    return !path.empty();
}

}  // namespace backend
