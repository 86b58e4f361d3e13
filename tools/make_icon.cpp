// Draws Sonelle's icon (a film frame with a sound wave leaving it) at each size
// the desktop asks for, as PNG files, and once as a scalable SVG drawing:
// make_icon OUTPUT_DIR
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <vector>

// The wave's points on the 32-unit grid.
static std::vector<QPointF> WavePoints() {
    std::vector<QPointF> points;
    const double left = 7, right = 25, mid = 16;
    for (int i = 0; i <= 60; ++i) {
        double t = i / 60.0;
        points.emplace_back(left + (right - left) * t, mid - std::sin(t * 4 * M_PI) * 8 * std::sin(t * M_PI));
    }
    return points;
}

// The same drawing as the large PNG sizes, on a 32-unit grid.
static QByteArray Svg() {
    QByteArray svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 32 32\">\n"
        "  <rect x=\"1\" y=\"1\" width=\"30\" height=\"30\" rx=\"5\" fill=\"#263238\"/>\n"
        "  <g fill=\"#eceff1\">\n";
    for (int i = 0; i < 4; ++i) {
        for (double x : {3.0, 26.5}) {
            svg += QString("    <rect x=\"%1\" y=\"%2\" width=\"2.5\" height=\"3\"/>\n").arg(x).arg(5 + i * 6.5).toUtf8();
        }
    }
    svg += "  </g>\n  <path fill=\"none\" stroke=\"#ff9800\" stroke-width=\"2.4\" stroke-linecap=\"round\" "
           "stroke-linejoin=\"round\" d=\"";
    const std::vector<QPointF> points = WavePoints();
    for (std::size_t i = 0; i < points.size(); ++i) {
        svg += QString("%1%2 %3").arg(i == 0 ? "M" : " L").arg(points[i].x(), 0, 'f', 3).arg(points[i].y(), 0, 'f', 3).toUtf8();
    }
    svg += "\"/>\n</svg>\n";
    return svg;
}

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
    const std::vector<QPointF> points = WavePoints();
    wave.moveTo(points[0] * s);
    for (std::size_t i = 1; i < points.size(); ++i) wave.lineTo(points[i] * s);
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
    QFile svg(QString("%1/sonelle.svg").arg(argv[1]));
    if (!svg.open(QIODevice::WriteOnly) || svg.write(Svg()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        QString file = QString("%1/sonelle-%2.png").arg(argv[1]).arg(size);
        if (!Draw(size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
