/*
 * Composes two images into one pixmap, with a grey handle drawn on the split. setImages stores the
 * pair, and mix builds the picture from it for a given widget position. Mouse presses and drags
 * reach mix through follow.
 */
#include "imageslider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

const char* const ImageSlider::SizeErrorText =
    "Error: image size differs from left to right or failed to load";

ImageSlider::ImageSlider(QWidget* parent) : QLabel(parent) {}

ImageSlider::~ImageSlider() = default;

void ImageSlider::setImages(const QImage& left, const QImage& right)
{
    if (left.width() != right.width() || left.height() != right.height()) {
        setText(QString::fromLatin1(SizeErrorText));
        return;
    }
    m_left = left;
    m_right = right;
    mix(width() / 2);
}

void ImageSlider::mix(int x)
{
    if (width() <= 0)
        return;
    // Converts a widget position to an image column: with a 400 pixel widget and an 800 pixel
    // image, x = 100 gives column 200.
    const int xi = int(float(x) * (float(m_left.width()) / float(width())));
    // Also ends the call before any images are stored, as the width is then 0.
    if (xi < 0 || xi >= m_left.width())
        return;

    // Paints on a copy, so that m_left stays whole for the next split.
    QImage picture = m_left.copy();
    const int h = picture.height();
    {
        QPainter painter(&picture);
        painter.drawImage(QPoint(xi, 0), m_right,
                          QRect(xi, 0, m_right.width() - xi, m_right.height()));
        const QColor grey(128, 128, 128);
        painter.setPen(grey);
        painter.setBrush(grey);
        painter.fillRect(QRect(xi - 2, h / 2 - 20, 5, 40), grey);
        painter.drawLine(xi, 0, xi, h);
        const QPoint leftArrow[3] = {{xi - 7, h / 2 - 7}, {xi - 7, h / 2 + 7}, {xi - 13, h / 2}};
        const QPoint rightArrow[3] = {{xi + 7, h / 2 - 7}, {xi + 7, h / 2 + 7}, {xi + 13, h / 2}};
        painter.drawPolygon(leftArrow, 3, Qt::WindingFill);
        painter.drawPolygon(rightArrow, 3, Qt::WindingFill);
    }
    setPixmap(
        QPixmap::fromImage(picture).scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ImageSlider::follow(QMouseEvent* event)
{
    // Uses buttons(), since a move event reports no button in button(); the equality ignores a
    // drag with a second button held.
    const int x = int(std::lround(event->localPos().x()));
    if (x >= 0 && event->buttons() == Qt::LeftButton && x < m_left.width())
        mix(x);
}

void ImageSlider::mousePressEvent(QMouseEvent* event)
{
    follow(event);
}

void ImageSlider::mouseMoveEvent(QMouseEvent* event)
{
    follow(event);
}
