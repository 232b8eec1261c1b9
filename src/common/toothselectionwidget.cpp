/*
 * Shows a dental arch on which teeth are picked with the mouse. An undisplayed click map, kept at
 * the chart's size, holds a tooth number in the red channel of its pixels. A click looks up the
 * number under the cursor, and drawing uses the same map to decide which pixels come from a
 * highlight picture. The mode sets how a click changes the selection and which highlights are
 * used. drawTeethSelection() starts from the base picture each time, so old highlights need no
 * erasing.
 */
#include "toothselectionwidget.h"

#include <QEvent>
#include <QHash>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>
#include <array>

namespace {
const QString kFolder = QStringLiteral(":/images/images/arcade/");
const QString kClickMap = QStringLiteral(":/images/images/arcade/arcadeMask.png");

// The click map at a size, made once and shared by every chart of that size: each open case
// window has two charts, and the map never changes.
QImage clickMapOf(int w, int h, Qt::AspectRatioMode mode)
{
    static QHash<QString, QImage> made;
    // The aspect mode is part of the key because the same w and h can give maps of different
    // sizes. Entries stay for the life of the program.
    const QString key = QStringLiteral("%1x%2/%3").arg(w).arg(h).arg(int(mode));
    auto it = made.find(key);
    if (it == made.end())
        it = made.insert(key, QImage(kClickMap).scaled(w, h, mode, Qt::FastTransformation));
    return it.value();
}
} // namespace

ToothSelectionWidget::ToothSelectionWidget(uchar mode, int w, int h, bool usNumbering, bool printer,
                                           QWidget* parent)
    : QLabel(parent)
    , m_mode(mode)
    , m_width(w)
    , m_height(h)
    , m_printer(printer)
    , m_usChart(usNumbering)
{
    setFixedSize(w, h);
    // Nearest-pixel scaling keeps every red value of the click map an exact tooth number.
    m_clickMap = clickMapOf(w, h, Qt::IgnoreAspectRatio);
    setPixmap(QPixmap(basePicture()));
    setStyleSheet(QStringLiteral("QWidget{background: rgb(93,93,93);} QToolTip {background-color: "
                                 "rgb(72,72,72); color: white;}"));
}

QString ToothSelectionWidget::suffix() const
{
    return m_usChart ? QStringLiteral("US.png") : QStringLiteral(".png");
}

QString ToothSelectionWidget::basePicture() const
{
    return kFolder
           + (m_printer ? QStringLiteral("arcadeBasePrinter") : QStringLiteral("arcadeBase"))
           + suffix();
}

QString ToothSelectionWidget::overlayPicture(bool firstProsthesisTooth) const
{
    // Outside mode 1 one highlight serves all teeth, with no printer variant.
    if (m_mode != 1)
        return kFolder + QStringLiteral("arcadeRef") + suffix();
    const QString name =
        firstProsthesisTooth ? QStringLiteral("arcadeProdFirst") : QStringLiteral("arcadeProdOpt");
    return kFolder + name + (m_printer ? QStringLiteral("Printer") : QString()) + suffix();
}

bool ToothSelectionWidget::checkTooth(const int& tooth)
{
    // The tens digit is the quadrant, the units digit the place in it: 36 is quadrant 3, place 6.
    // Numbers such as 18 or 50 are refused, and so is 0, which stands for a click outside the map.
    const int quadrant = tooth / 10;
    const int position = tooth % 10;
    return quadrant >= 1 && quadrant <= 4 && position >= 1 && position <= 7;
}

// Keeps the given order, which counts in mode 1, where the first tooth has its own highlight.
// Invalid numbers are dropped silently, and toothClicked is not emitted.
void ToothSelectionWidget::setSelectedTeeth(const QList<int>& teeth)
{
    m_selection.clear();
    for (int tooth : teeth) {
        if (checkTooth(tooth))
            m_selection.append(tooth);
    }
    drawTeethSelection();
}

QList<int> ToothSelectionWidget::getSelectedTeeth() const
{
    return m_selection;
}

void ToothSelectionWidget::disableClick(const bool& disabled)
{
    // Affects the mouse only; setSelectedTeeth() still changes the selection.
    m_clicksDisabled = disabled;
}

void ToothSelectionWidget::resize(int w, int h)
{
    // Keeping the proportions can make the map smaller than asked, so the widget takes its size
    // from the map: a square map asked for 200 x 100 becomes 100 x 100.
    m_clickMap = clickMapOf(w, h, Qt::KeepAspectRatio);
    m_width = m_clickMap.width();
    m_height = m_clickMap.height();
    setFixedSize(m_width, m_height);
    setPixmap(QPixmap(basePicture()));
    drawTeethSelection();
}

void ToothSelectionWidget::drawTeethSelection()
{
    // ARGB32 is needed because the loop below writes the scan lines as QRgb values.
    QImage arch = QImage(basePicture())
                      .scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32);

    // Leaves only numbers from 11 to 47, so indexing the table below stays in range.
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                                     [](int tooth) { return !checkTooth(tooth); }),
                      m_selection.end());

    // Which overlay each tooth number takes: 0 none, 1 the first tooth's, 2 the other one.
    // Later entries win, as if the teeth were painted one after the other in selection order.
    std::array<uchar, 256> overlayOf{};
    bool first = true;
    for (int tooth : m_selection) {
        // In mode 1 the selection 11, 12 gives tooth 11 overlay 1 and tooth 12 overlay 2.
        overlayOf[size_t(tooth)] = (m_mode == 1 && first) ? 1 : 2;
        first = false;
    }

    std::array<QImage, 3> overlays;
    // Loads and scales a highlight picture when the first pixel needs it, so one that no tooth
    // uses is not read.
    auto overlay = [&](uchar which) -> const QImage& {
        QImage& img = overlays[which];
        if (img.isNull()) {
            img = QImage(overlayPicture(which == 1))
                      .scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32);
        }
        return img;
    };

    if (!m_selection.isEmpty() && !arch.isNull()) {
        const int w = std::min(arch.width(), m_clickMap.width());
        const int h = std::min(arch.height(), m_clickMap.height());
        for (int y = 0; y < h; ++y) {
            auto* out = reinterpret_cast<QRgb*>(arch.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // A red value is 0 to 255, so each has an entry; those that are no selected tooth
                // find 0 and keep the base pixel.
                const uchar which = overlayOf[size_t(qRed(m_clickMap.pixel(x, y)))];
                if (which == 0)
                    continue;
                const QImage& src = overlay(which);
                // Replaces the pixel, alpha included, without blending. A highlight picture that
                // failed to load has size 0 and is skipped here.
                if (x < src.width() && y < src.height())
                    out[x] = reinterpret_cast<const QRgb*>(src.constScanLine(y))[x];
            }
        }
    }
    setPixmap(QPixmap::fromImage(arch));
}

bool ToothSelectionWidget::event(QEvent* e)
{
    // The second press of a double click arrives as another event type, so it does not toggle the
    // tooth back.
    if (e->type() == QEvent::MouseButtonPress && !m_clicksDisabled) {
        const QPoint p = static_cast<QMouseEvent*>(e)->localPos().toPoint();
        const int tooth = m_clickMap.valid(p) ? qRed(m_clickMap.pixel(p)) : 0;
        if (checkTooth(tooth)) {
            // Mode 0 holds a single tooth, and each click replaces it.
            if (m_mode == 0) {
                m_selection.clear();
                m_selection.append(tooth);
            } else if (m_mode == 1 && !m_selection.isEmpty() && m_selection.first() == tooth) {
                // In mode 1 the first tooth carries the rest: with 11, 12, 13 selected, a click on
                // 11 clears all, while a click on 12 leaves 11 and 13.
                m_selection.clear();
            } else if (m_selection.contains(tooth)) {
                m_selection.removeAll(tooth);
            } else {
                m_selection.append(tooth);
            }
            // Comes before the signal, so directly connected slots find the selection and the
            // picture up to date.
            drawTeethSelection();
            emit toothClicked(tooth, m_mode);
        }
    }
    return QLabel::event(e);
}
