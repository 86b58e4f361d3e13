// Icons and painting: an icon's pictures, and the painter of the paint event
// under way as WM_PAINT's device context.
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <vector>

#include "backend_qt.h"

namespace backend {

namespace {

struct IconHolder {
    QIcon icon;
};

}  // namespace

QIcon IconOf(HICON icon) { return icon ? reinterpret_cast<IconHolder*>(icon)->icon : QIcon(); }

PaintContext g_paint;

HICON CreateIconFromImages(const ICONIMAGEDATA* images, int count) {
    // Icons are shared for the whole run: kept here until the process ends.
    static auto* icons = new std::vector<IconHolder*>;
    auto* holder = new IconHolder;
    icons->push_back(holder);
    for (int i = 0; i < count; ++i) {
        QPixmap pixmap;
        if (pixmap.loadFromData(images[i].png, static_cast<uint>(images[i].pngBytes), "PNG")) {
            holder->icon.addPixmap(pixmap);
        }
    }
    return reinterpret_cast<HICON>(holder);
}

HDC CurrentPaintDC(HWND hwnd) {
    return g_paint.hwnd == hwnd && g_paint.painter ? reinterpret_cast<HDC>(&g_paint) : nullptr;
}

void DrawIconAt(HDC hdc, int x, int y, HICON icon, int size) {
    auto* ctx = reinterpret_cast<PaintContext*>(hdc);
    if (ctx && ctx->painter) ctx->painter->drawPixmap(x, y, IconOf(icon).pixmap(size, size));
}

void FillBackground(HDC hdc, const RECT& rect) {
    auto* ctx = reinterpret_cast<PaintContext*>(hdc);
    if (ctx && ctx->painter && ctx->widget) {
        ctx->painter->fillRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
                               ctx->widget->palette().window());
    }
}

}  // namespace backend
