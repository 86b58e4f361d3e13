// Renders one of the program's dialog templates to a PNG without a display and
// reports any control whose text does not fit it:
//   sonelle-screenshot DIALOG_ID OUTPUT.png
// Exits 1 when some text is clipped, 2 on a usage or rendering error.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIALOG_ID OUTPUT.png\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string problem;
    if (!platform::StartUserInterface(problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 2;
    }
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

    int clipped = 0;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        QString text;
        int padding = 0;  // what the control's frame takes from its width
        if (auto* b = qobject_cast<QPushButton*>(child)) {
            text = b->text();
            padding = 2 * (b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                           b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
        }
        if (auto* l = qobject_cast<QLabel*>(child)) text = l->text();
        if (text.isEmpty()) continue;
        QSize needed(child->fontMetrics().horizontalAdvance(QString(text).remove(QLatin1Char('&'))) + padding,
                     child->fontMetrics().height());
        if (child->width() < needed.width() || child->height() < needed.height()) {
            std::printf("clipped: \"%s\" is %dx%d, needs %dx%d\n", qPrintable(text), child->width(), child->height(),
                        needed.width(), needed.height());
            ++clipped;
        }
    }
    if (!window->grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 2;
    }
    std::printf("%s: %dx%d, %d clipped\n", argv[2], window->width(), window->height(), clipped);
    return clipped ? 1 : 0;
}
