// Sizes: fonts, dialog base units, the space a text takes, the screen's work area.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include "backend_qt.h"

namespace backend {

QFont MakeFont(const std::string& face, int points) {
    QFont font(QString::fromLatin1(face.c_str()));
    font.setPointSize(points);
    return font;
}

SIZE DialogBaseUnits(const std::string& fontFace, int fontPoints) {
    QFontMetrics fm(MakeFont(fontFace, fontPoints));
    int alphabet = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return SIZE{(alphabet / 26 + 1) / 2, fm.height()};
}

SIZE MeasureText(const std::string& fontFace, int fontPoints, const std::string& text) {
    QFontMetrics fm(MakeFont(fontFace, fontPoints));
    QRect r = fm.boundingRect(QRect(0, 0, 480, 100000), Qt::AlignLeft | Qt::TextWordWrap,
                              DisplayText(text, false));
    return SIZE{r.width() + 2, r.height() + 2};
}

RECT ScreenRect() {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace backend
