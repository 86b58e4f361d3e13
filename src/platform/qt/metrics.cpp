// Sizes: fonts, dialog base units, the space a text takes, the screen's work area.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTextLayout>
#include <algorithm>

#include "backend_qt.h"

namespace backend {

// Windows shows "MS Shell Dlg" in its own dialog font; here that is the
// desktop's font for the user interface, at the desktop's size for the
// template's 8 points (and in proportion for other sizes). Dialog units follow
// the font, so a user's larger font makes the whole window larger.
QFont MakeFont(const std::string& face, int points) {
    const QString family = QString::fromLatin1(face.c_str());
    if (family.compare(QLatin1String("MS Shell Dlg"), Qt::CaseInsensitive) == 0 ||
        family.compare(QLatin1String("MS Shell Dlg 2"), Qt::CaseInsensitive) == 0) {
        QFont font = QGuiApplication::font();
        const qreal desktop = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
        font.setPointSizeF(desktop * points / 8);
        return font;
    }
    QFont font(family);
    font.setPointSize(points);
    return font;
}

SIZE DialogBaseUnits(const std::string& fontFace, int fontPoints) {
    QFontMetrics fm(MakeFont(fontFace, fontPoints));
    int alphabet = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return SIZE{(alphabet / 26 + 1) / 2, fm.height()};
}

// Breaks each line where a word ends before `width`, or inside a word that is
// wider than `width` on its own. The spaces at a break are not shown.
QString WrapLines(const QFont& font, const QString& text, int width) {
    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        const int before = lines.size();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(width, 1));
            QString piece = paragraph.mid(line.textStart(), line.textLength());
            while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
            lines << piece;
        }
        layout.endLayout();
        if (lines.size() == before) lines << QString();  // an empty line
    }
    return lines.join(QLatin1Char('\n'));
}

SIZE MeasureText(const std::string& fontFace, int fontPoints, const std::string& text, int maxWidth) {
    const QFont font = MakeFont(fontFace, fontPoints);
    const QString lines = WrapLines(font, DisplayText(text, false), maxWidth);
    QRect r = QFontMetrics(font).boundingRect(QRect(0, 0, maxWidth, 100000), Qt::AlignLeft, lines);
    return SIZE{r.width() + 2, r.height() + 2};
}

RECT ScreenRect() {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace backend
