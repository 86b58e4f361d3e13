// The look of the controls where Win32 marks something the toolkit's style does
// not: the default push button has a dark frame around it, and the focused
// button a dotted rectangle inside it once the keyboard is in use in its window.
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionButton>

#include "backend_qt.h"

namespace backend {

namespace {

class Win32Marks : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element != CE_PushButton || !button) return;
        painter->save();
        if (button->features & QStyleOptionButton::DefaultButton) {
            painter->setPen(QPen(option->palette.color(QPalette::WindowText), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        }
        if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) {
            QPen dotted(option->palette.color(QPalette::WindowText), 1, Qt::DotLine);
            painter->setPen(dotted);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option->rect.adjusted(4, 4, -5, -5));
        }
        painter->restore();
    }
};

}  // namespace

void UseWin32Marks(QApplication& app) { app.setStyle(new Win32Marks); }

}  // namespace backend
