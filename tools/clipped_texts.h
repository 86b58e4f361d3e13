// What a window's controls cannot show whole: a push button's text (with the
// button's frame), each line of a static text, a control that lies beyond its
// window, or a list's column narrower than what it shows. Shared by the
// screenshot tool and the tests.
#pragma once

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QTreeView>
#include <QWidget>
#include <algorithm>

// Walks all descendants of a window and returns one readable line for each thing that does not
// fit, so an empty list means nothing was found. Buttons and labels set a text and the size it
// needs, which the shared check at the end of the loop compares with the actual size and the
// parent's area. Tree views take their own path, column by column, and skip that check. The window
// must already be shown, because children that are not visible are passed over.
inline QStringList ClippedTexts(const QWidget* window) {
    QStringList clipped;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisible()) continue;
        QString text;
        QSize needed;
        if (auto* b = qobject_cast<QPushButton*>(child)) {
            text = b->text();
            const int padding = 2 * (b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                                     b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
            // The ampersand that marks a shortcut key takes no room, so "&OK" is measured as "OK".
            needed = QSize(b->fontMetrics().horizontalAdvance(QString(text).remove(QLatin1Char('&'))) + padding,
                           b->fontMetrics().height());
        } else if (auto* l = qobject_cast<QLabel*>(child)) {
            text = l->text();
            const QStringList lines = text.split(QLatin1Char('\n'));
            int widest = 0;
            for (const QString& line : lines) widest = std::max(widest, l->fontMetrics().horizontalAdvance(line));
            // The first line takes the font's height and each further one a line spacing: three
            // lines need height + 2 * lineSpacing. Splitting yields at least one entry, so the
            // count never goes negative.
            needed = QSize(widest, l->fontMetrics().height() +
                                       static_cast<int>(lines.size() - 1) * l->fontMetrics().lineSpacing());
        }
        if (auto* tree = qobject_cast<QTreeView*>(child)) {
            const QHeaderView* header = tree->header();
            const QAbstractItemView* view = tree;  // where the width a column needs is public
            for (int column = 0; column < header->count(); ++column) {
                if (header->isSectionHidden(column) || header->sectionSize(column) >= view->sizeHintForColumn(column)) {
                    continue;
                }
                clipped << QStringLiteral("column \"%1\" is %2 wide, needs %3")
                               .arg(tree->model()->headerData(column, Qt::Horizontal).toString())
                               .arg(header->sectionSize(column))
                               .arg(view->sizeHintForColumn(column));
            }
            continue;
        }
        // Other kinds of widget leave the text empty, so they are not checked for position either.
        if (text.isEmpty()) continue;
        // geometry() is in the parent's coordinates, so it is compared with the immediate parent's
        // rect, not the window's.
        const bool inside = child->parentWidget()->rect().contains(child->geometry());
        if (child->width() < needed.width() || child->height() < needed.height() || !inside) {
            clipped << QStringLiteral("\"%1\" is %2x%3 at %4,%5 in %6x%7, needs %8x%9")
                           .arg(text)
                           .arg(child->width())
                           .arg(child->height())
                           .arg(child->x())
                           .arg(child->y())
                           .arg(child->parentWidget()->width())
                           .arg(child->parentWidget()->height())
                           .arg(needed.width())
                           .arg(needed.height());
        }
    }
    return clipped;
}
