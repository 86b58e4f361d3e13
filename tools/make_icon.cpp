// Draws Sonelle's icon (a film frame with a sound wave leaving it) at each size
// the desktop asks for, as PNG files: make_icon OUTPUT_DIR
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>

static QImage Draw(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 32.0;
    // The frame: a dark rounded square with sprocket holes down both sides.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x26, 0x32, 0x38));
    p.drawRoundedRect(QRectF(1 * s, 1 * s, 30 * s, 30 * s), 5 * s, 5 * s);
    p.setBrush(QColor(0xEC, 0xEF, 0xF1));
    if (size >= 24) {
        for (int i = 0; i < 4; ++i) {
            p.drawRect(QRectF(3 * s, (5 + i * 6.5) * s, 2.5 * s, 3 * s));
            p.drawRect(QRectF(26.5 * s, (5 + i * 6.5) * s, 2.5 * s, 3 * s));
        }
    }
    // The sound wave: an orange curve across the frame.
    QPainterPath wave;
    const double left = 7 * s, right = 25 * s, mid = 16 * s;
    wave.moveTo(left, mid);
    for (int i = 1; i <= 60; ++i) {
        double t = i / 60.0;
        double x = left + (right - left) * t;
        double envelope = std::sin(t * M_PI);
        wave.lineTo(x, mid - std::sin(t * 4 * M_PI) * 8 * s * envelope);
    }
    QPen pen(QColor(0xFF, 0x98, 0x00), std::max(1.5, 2.4 * s));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
    return image;
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT_DIR\n");
        return 2;
    }
    for (int size : {16, 24, 32, 48, 256}) {
        QString file = QString("%1/sonelle-%2.png").arg(argv[1]).arg(size);
        if (!Draw(size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
