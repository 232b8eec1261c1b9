/*
 * Draws one line of text and, when it does not fit, scrolls it in a loop. Setting the text or the
 * separator measures again in updateText(), which picks still or scrolling mode, prepares the
 * cached text and starts or stops the timer. Each tick advances the position and asks for a
 * repaint, and paintEvent() composes the scrolling frame in an off-screen buffer. That buffer and
 * the fade mask are made in resizeEvent(), so a scrolling text paints nothing before the first
 * one.
 */
#include "scrolltext.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTransform>

#include <cstring>

namespace {
constexpr int FADE_WIDTH = 15;
// Negative positions are drawn as 0, so the text stands still for 64 / 2 = 32 ticks, or 1.6 s.
constexpr int REST_POSITION = -64;
constexpr int STEP = 2;
constexpr int TICK_MS = 50;
} // namespace

ScrollText::ScrollText(QWidget* parent) : QWidget(parent), timer(this)
{
    timer.setObjectName(QStringLiteral("tickTimer"));
    staticText.setTextFormat(Qt::PlainText);
    setFixedHeight(fontMetrics().height());
    // Must be set before setSeparator(), whose measurement already subtracts the margin.
    leftMarginPx = height() / 3;
    setSeparator(QStringLiteral("   ---   "));
    connect(&timer, &QTimer::timeout, this, &ScrollText::timer_timeout);
    timer.setInterval(TICK_MS);
}

QString ScrollText::text() const
{
    return _text;
}

void ScrollText::setText(QString text)
{
    _text = text;
    updateText();
    update();
}

QString ScrollText::separator() const
{
    return _separator;
}

void ScrollText::setSeparator(QString separator)
{
    _separator = separator;
    updateText();
    update();
}

bool ScrollText::needsScrolling() const
{
    return singleTextWidth > width() - leftMarginPx;
}

void ScrollText::updateText()
{
    timer.stop();
    singleTextWidth = fontMetrics().horizontalAdvance(_text);
    scrollEnabled = needsScrolling();
    if (scrollEnabled) {
        scrollPos = REST_POSITION;
        staticText.setText(_text + _separator);
        timer.start();
    } else {
        staticText.setText(_text);
    }
    // Lays the text out now, with the widget's font, so that the paints that follow can reuse the
    // layout.
    staticText.prepare(QTransform(), font());
    wholeTextSize =
        QSize(fontMetrics().horizontalAdvance(staticText.text()), fontMetrics().height());
}

void ScrollText::timer_timeout()
{
    // An empty text and separator in a widget narrower than the margin "scroll" with nothing
    // to move: stop instead of dividing by zero.
    if (wholeTextSize.width() <= 0) {
        timer.stop();
        return;
    }
    // The remainder keeps the sign: with a width of 300, -64 + 2 stays -62, and 298 + 2 wraps to
    // 0, where the next copy stands exactly where the first one began.
    scrollPos = (scrollPos + STEP) % wholeTextSize.width();
    update();
}

void ScrollText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int y = (height() - wholeTextSize.height()) / 2;

    if (!scrollEnabled) {
        p.drawStaticText(QPointF(leftMarginPx, y), staticText);
        return;
    }
    if (buffer.isNull())
        return;

    buffer.fill(qRgba(0, 0, 0, 0));
    QPainter pb(&buffer);
    // A painter on an image starts with its own defaults, not the widget's pen and font.
    pb.setPen(p.pen());
    pb.setFont(p.font());

    if (wholeTextSize.width() > 0) {
        for (int x = leftMarginPx - qMax(0, scrollPos); x < width(); x += wholeTextSize.width())
            pb.drawStaticText(QPointF(x + 2, y + 2), staticText);
    }

    // DestinationIn multiplies what is already drawn by the mask's alpha; the clip confines that
    // to the edge columns.
    pb.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    pb.setClipRect(width() - FADE_WIDTH, 0, FADE_WIDTH, height());
    pb.drawImage(0, 0, alphaChannel);

    pb.setClipRect(0, 0, FADE_WIDTH, height());
    // No left fade while the text rests; it comes in over the last ticks of the rest.
    if (scrollPos < 0)
        pb.setOpacity((qMax(scrollPos, -8) + 8) / 8.0);
    // Opacity 0 at position -8 leaves the edge as drawn, -4 applies half the fade, and 0 or more
    // all of it.
    pb.drawImage(0, 0, alphaChannel);
    pb.end();

    p.drawImage(0, 0, buffer);
}

void ScrollText::resizeEvent(QResizeEvent* event)
{
    const QSize sz = event->size();
    alphaChannel = QImage(sz, QImage::Format_ARGB32_Premultiplied);
    buffer = QImage(sz, QImage::Format_ARGB32_Premultiplied);

    if (!alphaChannel.isNull()) {
        const int w = sz.width();
        if (w < 65) {
            alphaChannel.fill(qRgba(0, 0, 0, 255));
        } else {
            QRgb* row = reinterpret_cast<QRgb*>(alphaChannel.scanLine(0));
            for (int x = FADE_WIDTH; x <= w - 1 - FADE_WIDTH; ++x)
                row[x] = qRgba(0, 0, 0, 255);
            // Alpha climbs from 16 at the outermost column to 240 at the fifteenth, mirrored on
            // the right.
            for (int k = 0; k < FADE_WIDTH; ++k) {
                const QRgb c = qRgba(0, 0, 0, 16 * (k + 1)); // black premultiplied
                row[k] = c;
                row[w - 1 - k] = c;
            }
            for (int y = 1; y < sz.height(); ++y)
                std::memcpy(alphaChannel.scanLine(y), row, size_t(alphaChannel.bytesPerLine()));
        }
    }

    // Measuring again restarts the rest, so it is done only when the new width changes the mode.
    if (needsScrolling() != scrollEnabled)
        updateText();
    QWidget::resizeEvent(event);
}
