// Controls as widgets: push buttons, static texts and icons, the progress bar.
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "backend_qt.h"
#include "../win32/internal.h"

namespace backend {

// Static text follows Win32: '&' marks a mnemonic unless SS_NOPREFIX, and the
// line breaks \r\n, \n\r, \n and \r all break the line.
QString DisplayText(const std::string& text, bool prefix) {
    QString s = QString::fromLocal8Bit(text.c_str());
    // The pairs go first so that each counts as one break: were a lone \r turned into \n before
    // them, "a\r\nb" would gain an empty line.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (prefix) {
        QString out;
        for (int i = 0; i < s.size(); ++i) {
            if (s[i] == QLatin1Char('&')) {
                // A doubled '&' yields one and skips its twin; a single one is dropped, even at
                // the end: "A&&B&C&" gives "A&BC".
                if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&')) out += QLatin1Char('&'), ++i;
                continue;
            }
            out += s[i];
        }
        s = out;
    }
    return s;
}

StaticText::StaticText(const QString& text, bool wraps, QWidget* parent)
    : QLabel(parent), text_(text), wraps_(wraps) {
    // QLabel otherwise guesses the format, and text that looks like HTML would be rendered as
    // markup.
    setTextFormat(Qt::PlainText);
    Rewrap();
}

void StaticText::SetDisplayText(const QString& text) {
    // Kept without the added breaks, so that each rewrap starts from the full text and not from
    // breaks made for an earlier width.
    text_ = text;
    Rewrap();
}

void StaticText::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    Rewrap();
}

void StaticText::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange) Rewrap();
}

void StaticText::Rewrap() {
    setAccessibleName(text_);  // read as written, not as the lines break
    // Setting the label's text only when the breaks moved spares a new layout on the other
    // resizes.
    const QString shown = wraps_ ? WrapLines(font(), text_, width()) : text_;
    if (shown != text()) setText(shown);
}

QWidget* CreateControl(const CreateInfo& info, QWidget* parent) {
    QWidget* widget = nullptr;
    switch (info.kind) {
        case Kind::Button: {
            auto* button = new QPushButton(QString::fromLocal8Bit(info.text.c_str()), parent);
            // In a QDialog a push button would otherwise become the default on gaining focus; here
            // only the style and SetNativeDefault decide.
            button->setAutoDefault(false);
            button->setDefault((info.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
            button->setFocusPolicy((info.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
            // The lambda keeps a copy of the handle, since `info` need not outlive this call.
            HWND hwnd = info.hwnd;
            QObject::connect(button, &QPushButton::clicked, [hwnd] { core::NativeClicked(hwnd); });
            widget = button;
            break;
        }
        case Kind::Static: {
            const DWORD type = info.style & SS_TYPEMASK;
            // Only these two types wrap to the width; the others break just where their text does.
            auto* label = new StaticText(DisplayText(info.text, !(info.style & SS_NOPREFIX)),
                                         type == SS_LEFT || type == SS_CENTER, parent);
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
            // Its window text, if any, names it for a screen reader; no label precedes it.
            bar->setAccessibleName(info.text.empty() ? QStringLiteral("Progress") : QString::fromLocal8Bit(info.text.c_str()));
            widget = bar;
            break;
        }
        case Kind::TopLevel:
        case Kind::Custom:
            widget = new QWidget(parent);
            break;
    }
    return widget;
}

void SetNativeDefault(HWND hwnd, bool isDefault) {
    // The cast gives null for a missing widget or one of another class, and the call then does
    // nothing.
    if (auto* button = qobject_cast<QPushButton*>(WidgetOf(hwnd))) button->setDefault(isDefault);
}

void SetNativePushed(HWND hwnd, bool pushed) {
    // Changes the look alone: setDown emits no clicked signal, so NativeClicked is not called.
    if (auto* button = qobject_cast<QPushButton*>(WidgetOf(hwnd))) button->setDown(pushed);
}

void SetNativeProgress(HWND hwnd, int min, int max, int pos) {
    if (auto* bar = qobject_cast<QProgressBar*>(WidgetOf(hwnd))) {
        // The range comes first because QProgressBar ignores a value outside it: going from 0–100
        // to 0–500, a position of 300 set first would be lost.
        bar->setRange(min, max);
        bar->setValue(pos);
    }
}

}  // namespace backend
