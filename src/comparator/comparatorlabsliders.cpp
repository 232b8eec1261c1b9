/*
 * Draws three gradient bars in a graphics scene, each with its value written beside it and a
 * pointer below it. setValues empties the scene and builds it anew on each call, placing each
 * pointer with pointerX. The scene outlives these calls and belongs to the view from constructor
 * to destructor.
 */
#include "comparatorlabsliders.h"

#include "decimaltext.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLinearGradient>
#include <QPen>
#include <QPixmap>

#include <algorithm>
#include <cmath>

ComparatorLabSliders::ComparatorLabSliders(QWidget* parent)
    : QGraphicsView(parent)
    , m_scene(new QGraphicsScene())
{
    setFrameShape(QFrame::NoFrame);
}

ComparatorLabSliders::~ComparatorLabSliders()
{
    // The scene has no parent and setScene does not take ownership, so it must be released here.
    m_scene->deleteLater();
}

int ComparatorLabSliders::pointerX(float value)
{
    // NaN would pass through the clamp unchanged, and converting it to int is undefined. For other
    // input, 12.5 gives 37 and -40 is held at -25, giving -75.
    if (std::isnan(value))
        return 0;
    const float c = std::clamp(value, -Range, Range);
    return int(3.0f * c);
}

void ComparatorLabSliders::setValues(const QString& title, const QString& label, float dL, float da,
                                     float db)
{
    m_scene->clear();
    setFixedSize(Width, Height);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setScene(m_scene);
    // Puts scene x = 0 under the zero mark: the visible range is -160 to 80, with the value boxes
    // from -160 to -85 and the bars from -75 to 75.
    setSceneRect(-160, 0, Width, Height);

    QFont small = m_scene->font();
    small.setPointSize(8);

    const QPixmap down = QPixmap(QStringLiteral(":/Icon/icon/zonePointerDown.png"))
                             .scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_scene->addPixmap(down)->setPos(-10, 0);
    QGraphicsTextItem* titleItem = m_scene->addText(title, small);
    titleItem->setDefaultTextColor(Qt::white);
    titleItem->setPos(-titleItem->boundingRect().width() / 2.0, -4);

    const QPixmap up = QPixmap(QStringLiteral(":/Icon/icon/zonePointerUp.png"))
                           .scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const float values[3] = {dL, da, db};
    const char* const texts[3] = {"ΔL= %1", "Δa= %1", "Δb= %1"};
    const QColor left[3] = {QColor(0, 0, 0), QColor(0, 255, 0), QColor(3, 176, 239)};
    const QColor right[3] = {QColor(255, 255, 255), QColor(255, 0, 0), QColor(255, 255, 0)};

    for (int k = 0; k < 3; ++k) {
        // The rows start from y0 = 31, 66 and 101; the bar lies above y0, the pointer and its
        // label below.
        const int y0 = 31 + 35 * k;
        const float v = values[k];

        QGraphicsTextItem* text = m_scene->addText(
            QString::fromUtf8(texts[k]).arg(DecimalText::oneDecimal(double(v))), QFont());
        const qreal h = text->boundingRect().height();
        // Centres the text on the bar, whose middle is y0 - 6: with h = 24 in the first row, yt is
        // 13.
        const int yt = int(y0 - 6 - h / 2.0);
        text->setPos(-160, yt);
        QGraphicsRectItem* box =
            m_scene->addRect(QRectF(-160, yt, 75, h), QPen(Qt::transparent), QColor(218, 218, 218));
        // The box is added after the text and would cover it at an equal z value.
        box->setZValue(-1);

        QLinearGradient gradient(QPointF(-75, y0 - 11), QPointF(75, 10));
        gradient.setColorAt(0, left[k]);
        gradient.setColorAt(1, right[k]);
        m_scene->addRect(QRectF(-75, y0 - 11, 150, 10), QPen(), QBrush(gradient));
        m_scene->addLine(0, y0 - 11, 0, y0 - 1, QPen());

        const int xp = pointerX(v);
        m_scene->addPixmap(up)->setPos(xp - up.width() / 2, y0 - 1);
        QGraphicsTextItem* pointerLabel = m_scene->addText(label, small);
        pointerLabel->setDefaultTextColor(Qt::white);
        pointerLabel->setPos(xp - pointerLabel->boundingRect().width() / 2.0, y0);
    }
}
