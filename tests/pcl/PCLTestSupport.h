#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QRect>

#include "pcl/PCLBuffer.h"
#include "pcl/PageRender.h"

// Fonts and text drawing need a GUI application object.
inline void EnsureGuiApplication() {
    if (QGuiApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "pcl_tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
}

inline QByteArray Esc(const char* text) { return QByteArray(1, '\x1b') + QByteArray(text); }

// Bytes emitted by one whole-stream scan of a fresh buffer.
inline QByteArray Expanded(const QByteArray& pcl) {
    TPCLBuffer buffer;
    buffer.LoadFromString(pcl);
    buffer.ParseEntirePCL();
    return buffer.GetPCLCommands().Bytes();
}

// A page as the viewer draws it on letter paper, in colour or (fill 0) black and white; as RGB32.
inline QImage DrawViewerWay(const QByteArray& pcl, std::uint32_t fill = 0xFF0000) {
    return DrawViewerPage(pcl, fill != 0, "LTR").image.convertToFormat(QImage::Format_RGB32);
}

inline bool IsDark(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

// Bounding box of the dark dots (empty when there are none) and their count.
inline QRect DarkBounds(const QImage& image, int* count = nullptr) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1, n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qGray(line[x]) < 128) {
                ++n;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (count)
        *count = n;
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}
