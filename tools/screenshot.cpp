// Renders one of the program's dialog templates, or a message box, to a PNG
// without a display and reports any text that its control cannot show whole:
//   sonelle-screenshot DIALOG_ID OUTPUT.png
//   sonelle-screenshot --box TEXT OUTPUT.png     (an OK box; --yesno for a question)
//   sonelle-screenshot --open FOLDER OUTPUT.png  (the open-file dialog in FOLDER)
// Exits 1 when some text is clipped, 2 on a usage or rendering error. Set
// QT_SCALE_FACTOR for another scale, and QT_QPA_PLATFORM to
// "offscreen:configfile=FILE" for another screen (the message box grows with it).
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>

#include "clipped_texts.h"
#include "startup.h"
#include "win32.h"

namespace {

INT_PTR Quiet(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

QWidget* WidgetOf(HWND hwnd) {
    for (QWidget* w : QApplication::allWidgets()) {
        QVariant v = w->property("win32hwnd");
        if (v.isValid() && reinterpret_cast<HWND>(v.value<quintptr>()) == hwnd) return w;
    }
    return nullptr;
}

// Checks the window's texts and writes its picture; the tool's exit code.
int Render(QWidget* window, const char* output) {
    const QStringList clipped = ClippedTexts(window);
    for (const QString& c : clipped) std::printf("clipped: %s\n", qPrintable(c));
    if (!window->grab().save(QString::fromLocal8Bit(output), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", output);
        return 2;
    }
    std::printf("%s: %dx%d, %d clipped\n", output, window->width(), window->height(),
                static_cast<int>(clipped.size()));
    return clipped.isEmpty() ? 0 : 1;
}

int RenderBox(const char* text, UINT type, const char* output) {
    int code = 2;
    // The box runs its own modal loop: it is rendered from inside it, then answered.
    std::function<void()> look = [&] {
        HWND box = FindWindowA("#32770", nullptr);
        QWidget* window = box && IsWindowVisible(box) ? WidgetOf(box) : nullptr;
        if (!window) {
            QTimer::singleShot(10, look);
            return;
        }
        QApplication::processEvents();
        code = Render(window, output);
        PostMessageA(box, WM_COMMAND, type == MB_YESNO ? IDNO : IDOK, 0);
    };
    QTimer::singleShot(0, look);
    MessageBoxA(nullptr, text, "", type);
    return code;
}

// The open-file dialog, once it shows every file of `folder` with its details.
int RenderOpenDialog(const char* folder, const char* output) {
    // A memory of its own, empty: the dialog opens in the current folder.
    char memory[] = "/tmp/sonelle-screenshot-XXXXXX";
    if (!mkdtemp(memory) || chdir(folder) != 0) {
        std::fprintf(stderr, "cannot open %s\n", folder);
        return 2;
    }
    setenv("XDG_CONFIG_HOME", memory, 1);
    const int files = static_cast<int>(QDir(QString::fromLocal8Bit(folder)).entryList(QDir::Files).size());
    int code = 2;
    std::function<void()> look = [&] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        }
        auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
        const QModelIndex root = model ? model->index(dialog->directory().absolutePath()) : QModelIndex();
        bool ready = model && model->rowCount(root) >= files;
        for (int row = 0; ready && row < model->rowCount(root); ++row) {
            ready = !model->index(row, 1, root).data().toString().isEmpty() || model->isDir(model->index(row, 0, root));
        }
        if (!ready) {
            QTimer::singleShot(10, look);
            return;
        }
        QApplication::processEvents();
        code = Render(dialog, output);
        dialog->reject();
    };
    QTimer::singleShot(0, look);
    char path[4096] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    GetOpenFileNameA(&ofn);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    const bool box = argc == 4 && (std::strcmp(argv[1], "--box") == 0 || std::strcmp(argv[1], "--yesno") == 0);
    const bool open = argc == 4 && std::strcmp(argv[1], "--open") == 0;
    if (argc != 3 && !box && !open) {
        std::fprintf(stderr,
                     "usage: %s DIALOG_ID OUTPUT.png\n       %s --box|--yesno TEXT OUTPUT.png\n"
                     "       %s --open FOLDER OUTPUT.png\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    // Offscreen, on the screen a configuration file describes if one is named
    // ("offscreen:configfile=screen.json").
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen"))) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    std::string problem;
    if (!platform::StartUserInterface(problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 2;
    }
    if (open) return RenderOpenDialog(argv[2], argv[3]);
    if (box) return RenderBox(argv[2], std::strcmp(argv[1], "--yesno") == 0 ? MB_YESNO | MB_DEFBUTTON2 : MB_OK, argv[3]);

    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC res = FindResourceA(module, MAKEINTRESOURCE(std::atoi(argv[1])), RT_DIALOG);
    auto* tmpl = res ? static_cast<const DLGTEMPLATEDATA*>(LockResource(LoadResource(module, res))) : nullptr;
    HWND dialog = tmpl ? CreateDialogIndirectParamA(module, tmpl, nullptr, Quiet, 0) : nullptr;
    QWidget* window = WidgetOf(dialog);
    if (!window) {
        std::fprintf(stderr, "no dialog template %s\n", argv[1]);
        return 2;
    }
    ShowWindow(dialog, SW_SHOW);
    QApplication::processEvents();
    return Render(window, argv[2]);
}
