// What the files of the Qt backend share, and nothing outside the backend sees:
// the application, each window's widget, icons, the paint under way, and text
// and fonts the way Win32 shows them.
#pragma once

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QObject>
#include <QString>
#include <string>

#include "../win32/backend.h"

class QApplication;
class QEvent;
class QPainter;
class QWidget;

namespace backend {

extern QApplication* g_app;

QWidget* WidgetOf(HWND hwnd);
HWND HwndOf(const QObject* object);

// The widget of a child window, by its kind.
QWidget* CreateControl(const CreateInfo& info, QWidget* parent);

QIcon IconOf(HICON icon);

// Screen readers see top-level windows as dialogs and message boxes as alerts.
void InstallAccessibility();

// The toolkit's style, with the default button's frame and the focus rectangle.
void UseWin32Marks(QApplication& app);

struct PaintContext {
    HWND hwnd = nullptr;
    QPainter* painter = nullptr;
    QWidget* widget = nullptr;
};
extern PaintContext g_paint;

// Static text follows Win32: '&' marks a mnemonic unless SS_NOPREFIX, and the
// line breaks \r\n, \n\r, \n and \r all break the line.
QString DisplayText(const std::string& text, bool prefix);
QFont MakeFont(const std::string& face, int points);
// The text with a line break wherever a static control of `width` pixels breaks it.
QString WrapLines(const QFont& font, const QString& text, int width);

// A static control's text. Win32 breaks its lines to the control's width (at
// spaces, else inside a word too long for a line); the label shows them so.
class StaticText : public QLabel {
public:
    StaticText(const QString& text, bool wraps, QWidget* parent);
    void SetDisplayText(const QString& text);
    const QString& DisplayedText() const { return text_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void Rewrap();
    QString text_;
    bool wraps_;
};

// Enter, Escape, Tab and Space go to the focused window as key messages, where
// the dialog manager and the buttons answer them as on Windows; Alt+Space,
// Shift+F10 and the Menu key open the window's system menu (if it has one;
// nothing happens otherwise) and never press a button. Every other key is the
// widgets' own.
class KeyFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

}  // namespace backend
