// Comparison zones, their colour values and the value tables.

#include "comparatordialog.h"

#include "colortools.h"
#include "comparatorform.h"
#include "decimaltext.h"
#include "image.h"

#include <QBrush>
#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Last valid row and column. Pictures and measurement planes are read as 400 by 400 pixels,
// indices 0 to 399, and the zones are laid out around 200.
constexpr int kLast = 399;

// Nearest integer, halves upward.
int roundHalfUp(qreal v)
{
    // The floor sends negative halves upward too: 2.5 gives 3 and -2.5 gives -2, where std::round
    // would give -3.
    return int(std::floor(v + 0.5));
}

struct Box
{
    // All four edges are inclusive pixels, so the width is r - l + 1.
    int l, t, r, b;
};

// The item's bounding rectangle (pen included) in the scene, rounded.
Box sceneBox(const QGraphicsItem* item)
{
    const QRectF br = item->mapRectToScene(item->boundingRect());
    // Position and size are rounded separately, so a zone keeps its pixel size wherever it is
    // dropped. A rectangle 100 wide at x = 150 has a pen reaching 1 pixel outward on each side: x
    // = 149, w = 102 and r = 250.
    const int x = roundHalfUp(br.x()), y = roundHalfUp(br.y());
    const int w = roundHalfUp(br.width()), h = roundHalfUp(br.height());
    return {x, y, x + w - 1, y + h - 1};
}

QString formatted(float v)
{
    return DecimalText::oneDecimal(double(v));
}

} // namespace

bool ComparatorDialog::zoneMode() const
{
    // Both buttons belong to one exclusive group. With neither checked, mirrorZones moves nothing
    // and calculateZones builds no tabs.
    return ui->qtbOneZoneTool->isChecked() || ui->qtbThreeZonesTool->isChecked();
}

QGraphicsItem* ComparatorDialog::makeZone(const QString& name, const QColor& colour, int width,
                                          int height, int x, int y)
{
    QAbstractGraphicsShapeItem* item;
    // The shape starts at the item's own (0, 0), so the position set below is its top left corner
    // without the pen.
    if (ui->qtbOvalZoneType->isChecked())
        item = new QGraphicsEllipseItem(0, 0, width, height);
    else
        item = new QGraphicsRectItem(0, 0, width, height);
    item->setPen(QPen(QBrush(colour), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    item->setBrush(Qt::NoBrush);
    item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemSendsGeometryChanges);
    // The name travels with the item: calculateZonesValues reads it back from the same role, and
    // showZoneValues leaves out a zone without one.
    item->setData(Qt::UserRole, name);
    item->setPos(x, y);
    return item;
}

// Rebuilds every scene from nothing, so zones that were dragged return to their starting places.
void ComparatorDialog::onRefreshGraphicsViews()
{
    const bool one = ui->qtbOneZoneTool->isChecked();
    const bool three = ui->qtbThreeZonesTool->isChecked();
    for (FileInfoStruct& file : files) {
        QGraphicsScene* scene = file.scene;
        // Deletes the old zones; pointers taken from zoneItems before this call must not be used
        // afterwards.
        scene->clear();
        scene->setBackgroundBrush(QBrush(QPixmap::fromImage(file.data.photo)));
        if (one) {
            // The offset runs from -25 to 25, so the side runs from 75 to 125. With an offset of
            // 5, s is 105 and the zone starts at 200 - 52 = 148.
            const int s = zoneSizeOffset + 100;
            scene->addItem(makeZone(tr("Global"), Qt::red, s, s, 200 - s / 2, 200 - s / 2));
        } else if (three) {
            const int w = zoneSizeOffset + 50;
            const float hf = float(w) * zoneHeightRatio;
            const int h = int(hf);
            const int x = 200 - w / 2;
            // Added from 3 down to 1 because a scene lists its topmost item first and later
            // additions lie on top: zoneItems then returns Zone 1, Zone 2, Zone 3, the column
            // order of the tables.
            scene->addItem(makeZone(tr("Zone 3"), Qt::blue, w, h, x, int(250.0f - hf / 2.0f)));
            scene->addItem(makeZone(tr("Zone 2"), Qt::green, w, h, x, int(200.0f - hf / 2.0f)));
            scene->addItem(makeZone(tr("Zone 1"), Qt::red, w, h, x, int(150.0f - hf / 2.0f)));
        }
    }

    // The page numbers are the order of the addWidget calls in setupUi: empty, slider, value
    // tables.
    if (ui->qtbImageTool->isChecked())
        ui->qswTools->setCurrentIndex(0);
    else if (ui->qtbSliderTool->isChecked())
        ui->qswTools->setCurrentIndex(1);
    else if (one || three)
        ui->qswTools->setCurrentIndex(2);
    ui->qwZoneTypeWidget->setVisible(one || three);
    ui->qtbPrintReport->setEnabled((one || three) && files.size() > 1);
    // Comes last because the values are read from the zones just placed in the scenes.
    calculateZones();
}

void ComparatorDialog::onIncreaseZoneSize()
{
    zoneSizeOffset = std::min(zoneSizeOffset + 5, 25);
    onRefreshGraphicsViews();
}

void ComparatorDialog::onDecreaseZoneSize()
{
    // The lower limit keeps the width of the three zones at 50 - 25 = 25 or more, so it cannot
    // reach zero.
    zoneSizeOffset = std::max(zoneSizeOffset - 5, -25);
    onRefreshGraphicsViews();
}

void ComparatorDialog::checkItem(QGraphicsItem* item)
{
    if (!item)
        return;
    // Measured once, before any move: the horizontal and vertical corrections do not depend on
    // each other.
    const Box box = sceneBox(item);
    // The origin goes to 0, not the pen's edge, which then lies in column -1. That is why
    // calculateZonesValues clips its columns at 0.
    if (box.l < 0)
        item->setX(0);
    if (box.t < 0)
        item->setY(0);
    // For a rectangle 100 wide, r - l is 101, so x becomes 399 - 101 = 298 and the pen ends in
    // column 398.
    if (box.r > kLast)
        item->setX(box.l - box.r + kLast);
    if (box.b > kLast)
        item->setY(box.t - box.b + kLast - 1);
}

QVector<QGraphicsItem*> ComparatorDialog::zoneItems(const FileInfoStruct& file)
{
    // A file without a scene counts as having no zones, which makes addValueTab skip its pair.
    return file.scene ? file.scene->items().toVector() : QVector<QGraphicsItem*>();
}

void ComparatorDialog::mirrorZones(const QObject* changedScene)
{
    if (!zoneMode())
        return;
    // The scene is recognised by its address; one that belongs to none of the files changes
    // nothing.
    const FileInfoStruct* source = nullptr;
    for (const FileInfoStruct& f : files)
        if (f.scene == changedScene)
            source = &f;
    if (!source)
        return;
    const QVector<QGraphicsItem*> from = zoneItems(*source);
    for (const FileInfoStruct& other : files) {
        if (other.scene == source->scene)
            continue;
        // Signals this scene emits while its zones are being moved are dropped. The earlier
        // blocking state is put back afterwards instead of simply unblocking.
        const bool blocked = other.scene->blockSignals(true);
        const QVector<QGraphicsItem*> to = zoneItems(other);
        // Zones are paired by their place in the list, which works because all scenes are filled
        // in the same order. Scenes with different counts are left alone.
        if (from.size() == to.size()) {
            for (int k = 0; k < from.size(); ++k) {
                // The source zone is brought back into the picture first, so the others receive
                // the corrected position. This happens with the lock off as well.
                checkItem(from[k]);
                if (ui->qtbLockZoneSize->isChecked())
                    to[k]->setPos(from[k]->pos());
            }
        }
        other.scene->blockSignals(blocked);
    }
}

// ---- Values -------------------------------------------------------------------------------

void ComparatorDialog::calculateZones()
{
    // A table compares two files, so a single one gives nothing to calculate.
    if (files.size() < 2)
        return;
    QTabWidget* tabs = ui->qtwValueTables;
    // Emptying and refilling the tabs changes the current index several times; blocking keeps
    // those changes from listeners until the remembered tab is selected again.
    const bool blocked = tabs->blockSignals(true);
    while (tabs->count() > 0) {
        QWidget* page = tabs->widget(0);
        tabs->removeTab(0);
        // removeTab only detaches the page, so it has to be deleted separately.
        page->deleteLater();
    }
    if (zoneMode()) {
        // Neighbours are compared, then the first with the last: four files give 1-2, 2-3, 3-4 and
        // 1-4. With two files the extra pair would repeat the only one.
        for (int i = 1; i < files.size(); ++i)
            addValueTab(files[i - 1], files[i]);
        if (files.size() >= 3)
            addValueTab(files.first(), files.last());
    }
    // addValueTab may add nothing, so the remembered index is checked against the tabs that really
    // exist.
    if (currentTab >= 0 && currentTab < tabs->count())
        tabs->setCurrentIndex(currentTab);
    else
        currentTab = 0;
    tabs->blockSignals(blocked);
}

void ComparatorDialog::addValueTab(const FileInfoStruct& first, const FileInfoStruct& second)
{
    const QVector<QGraphicsItem*> items1 = zoneItems(first);
    const QVector<QGraphicsItem*> items2 = zoneItems(second);
    // The values are compared index by index, so both lists must have the same length.
    if (items1.size() != items2.size() || items1.isEmpty())
        return;
    const QVector<ComparatorZoneValues> values1 = calculateZonesValues(first.data, items1);
    const QVector<ComparatorZoneValues> values2 = calculateZonesValues(second.data, items2);
    auto* table = new QTableWidget();
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    showZoneValues(first, second, values1, values2, table);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The tab widget takes ownership of the table. Positions count from 0 and are shown from 1, so
    // 0 and 1 give "1 - 2".
    ui->qtwValueTables->addTab(
        table, QStringLiteral("%1 - %2").arg(first.position + 1).arg(second.position + 1));
}

QVector<ComparatorZoneValues> ComparatorDialog::calculateZonesValues(
    const Tovik_Globals::FileData& data, const QVector<QGraphicsItem*>& items)
{
    QVector<ComparatorZoneValues> out;
    ColorTools colours;
    colours.setCalibrationData(data.calibration);
    // Without complete data no pixel is read and the means stay 0, but each zone still gets its
    // entry, so the columns keep matching.
    const bool usable = data.analyse && data.lambdas.size() == 6 && data.lambdasN.size() == 6
                        && data.carteCoef && data.carteCoefN && data.vecteurGencive;

    for (QGraphicsItem* item : items) {
        // Moves the zone itself if it sticks out, so the values belong to the place where it is
        // then drawn.
        checkItem(item);
        const Box box = sceneBox(item);
        qint64 sumRaw[6] = {0, 0, 0, 0, 0, 0};
        qint64 sumNorm[6] = {0, 0, 0, 0, 0, 0};
        qint64 n = 0;
        const QPainterPath shape = item->shape();
        // The shape is in the item's own coordinates, so scene pixels are mapped back before the
        // test.
        const QTransform toItem = item->sceneTransform().inverted();
        const auto inside = [&](int x, int y) { return shape.contains(toItem.map(QPointF(x, y))); };
        // Ellipses and rectangles that are only moved are convex and symmetric about their
        // vertical centre line: on each row the pixels inside form one run that holds the
        // pixel nearest that line, and its ends are found by halving instead of testing
        // every pixel.
        const bool convex =
            (dynamic_cast<QGraphicsEllipseItem*>(item) || dynamic_cast<QGraphicsRectItem*>(item))
            && item->sceneTransform().type() <= QTransform::TxTranslate;
        const int centre = roundHalfUp(item->mapRectToScene(item->boundingRect()).center().x());
        const auto addPixel = [&](int x, int y) {
            // The planes are indexed column first and mirrored: scene column 0 reads index 399,
            // column 399 reads index 0.
            const int d = kLast - x;
            int raw[6];
            int total = 0;
            for (int k = 0; k < 6; ++k) {
                raw[k] = data.lambdas[k][d][y];
                total += raw[k];
            }
            // Both arrays start uninitialised; the two calls below must fill all six entries
            // before they are subtracted.
            int shiftRaw[6], shiftNorm[6];
            data.analyse->traitement_decalage_courbe_gencive_Intensite(
                data.carteCoef[d][y], data.vecteurGencive, total / 6, shiftRaw);
            data.analyse->traitement_decalage_courbe_gencive(data.carteCoefN[d][y],
                                                             data.vecteurGencive, shiftNorm);
            for (int k = 0; k < 6; ++k) {
                sumRaw[k] += raw[k] - shiftRaw[k];
                sumNorm[k] += int(data.lambdasN[k][d][y]) - shiftNorm[k];
            }
            ++n;
        };
        if (usable) {
            // Visited: columns l to r - 1 and rows t to b - 1, inside the picture.
            const int xFrom = std::max(box.l, 0), xTo = std::min(box.r - 1, kLast);
            for (int y = std::max(box.t, 0); y <= std::min(box.b - 1, kLast); ++y) {
                // No column to visit on any row. Passing this check also means box.l <= box.r - 1,
                // which std::clamp needs below.
                if (xFrom > xTo)
                    break;
                if (!convex) {
                    for (int x = xFrom; x <= xTo; ++x)
                        if (inside(x, y))
                            addPixel(x, y);
                    continue;
                }
                const int mid = std::clamp(centre, box.l, box.r - 1);
                if (!inside(mid, y))
                    continue;             // an empty row
                // hi is inside throughout and m rounds down, so the range shrinks each time. With
                // box.l = 149, mid = 200 and the run starting at 170, m is 174, 161, 168, 171,
                // 170, 169, and lo ends at 170.
                int lo = box.l, hi = mid; // first inside in [lo, hi]
                while (lo < hi) {
                    const int m = lo + (hi - lo) / 2;
                    if (inside(m, y))
                        hi = m;
                    else
                        lo = m + 1;
                }
                const int first = lo;
                lo = mid;
                hi = box.r - 1; // last inside in [lo, hi]
                while (lo < hi) {
                    // Rounds up because lo may stay at m: with lo = 229 and hi = 230, rounding
                    // down would give 229 again and never finish.
                    const int m = lo + (hi - lo + 1) / 2;
                    if (inside(m, y))
                        lo = m;
                    else
                        hi = m - 1;
                }
                const int last = lo;
                // The search used the whole box, which may start at column -1; only columns inside
                // the picture are read.
                for (int x = std::max(first, xFrom); x <= std::min(last, xTo); ++x)
                    addPixel(x, y);
            }
        }
        // Avoids dividing by zero; the sums are 0 as well, so the means become 0.
        if (n == 0)
            n = 1;
        QVector<int> meanRaw(6), meanNorm(6);
        for (int k = 0; k < 6; ++k) {
            // Integer division drops the fraction towards zero: 7 / 2 gives 3 and -7 / 2 gives -3.
            meanRaw[k] = int(sumRaw[k] / n);
            meanNorm[k] = int(sumNorm[k] / n);
        }

        ComparatorZoneValues v;
        v.zoneName = item->data(Qt::UserRole).toString();
        // No guide selected (none installed): no shade, nothing indexes a guide.
        if (data.analyse && selectedShadeGuide >= 0
            && selectedShadeGuide < data.analyse->teintiers.size()) {
            const shade_guide& guide = data.analyse->teintiers[selectedShadeGuide];
            const int best = data.analyse->selectBestPoudreAvance1(guide, meanRaw, meanNorm);
            // An index outside the guide leaves the shade name as it was constructed.
            if (best >= 0 && best < guide.shades.size())
                v.shadeName = guide.shades[best].name;
        }
        // A refused calibration record leaves the colour tools neutral: L*, a*, b* read 0.
        colours.spectrumToLab(meanRaw, v.L, v.a, v.b);
        out.append(v);
    }
    return out;
}

void ComparatorDialog::showZoneValues(const FileInfoStruct& first, const FileInfoStruct& second,
                                      const QVector<ComparatorZoneValues>& values1,
                                      const QVector<ComparatorZoneValues>& values2,
                                      QTableWidget* table)
{
    if (!table || values1.isEmpty() || values1.size() != values2.size())
        return;
    const int zones = values1.size();
    table->clear();
    table->clearSpans();
    table->setRowCount(7);
    // One label column plus three per zone, first, second and difference: three zones give 10
    // columns, starting at 1, 4 and 7.
    table->setColumnCount(3 * zones + 1);
    table->setSpan(0, 0, 2, 1);
    const auto put = [table](int row, int column, const QString& text) {
        // The table takes ownership of the cell; the returned pointer is for formatting it.
        auto* item = new QTableWidgetItem(text);
        table->setItem(row, column, item);
        return item;
    };
    put(2, 0, tr("Teinte"));
    put(3, 0, QStringLiteral("L"));
    put(4, 0, QStringLiteral("a"));
    put(5, 0, QStringLiteral("b"));

    const QColor differenceBackground(53, 82, 100);
    ColorTools colours;
    for (int i = 0; i < zones; ++i) {
        const ComparatorZoneValues& v1 = values1[i];
        const ComparatorZoneValues& v2 = values2[i];
        // Skipping leaves the three columns of this zone without items, hence the null check in
        // the last loop.
        if (v1.zoneName.isEmpty() || v2.zoneName.isEmpty())
            continue;
        const int c = 3 * i + 1;
        QTableWidgetItem* title = put(0, c, v1.zoneName);
        table->setSpan(0, c, 1, 3);
        // Repeats the pen colours of onRefreshGraphicsViews. The names are compared as translated
        // text, so both places must use the same source strings.
        if (v1.zoneName == tr("Zone 1") || v1.zoneName == tr("Global"))
            title->setForeground(Qt::red);
        else if (v1.zoneName == tr("Zone 2"))
            title->setForeground(Qt::green);
        else if (v1.zoneName == tr("Zone 3"))
            title->setForeground(Qt::blue);

        put(1, c, tr("Acquisition %1").arg(first.position + 1))->setTextAlignment(Qt::AlignCenter);
        put(1, c + 1, tr("Acquisition %1").arg(second.position + 1))
            ->setTextAlignment(Qt::AlignCenter);
        put(1, c + 2, tr("Δ"))->setTextAlignment(Qt::AlignCenter);
        put(2, c, v1.shadeName);
        put(2, c + 1, v2.shadeName);
        put(2, c + 2, QStringLiteral("-"));
        const float first3[3] = {v1.L, v1.a, v1.b};
        const float second3[3] = {v2.L, v2.a, v2.b};
        for (int r = 0; r < 3; ++r) {
            put(3 + r, c, formatted(first3[r]));
            put(3 + r, c + 1, formatted(second3[r]));
            // Second minus first, so a negative L means the second acquisition is darker. The
            // subtraction comes before the formatting and uses the full values.
            put(3 + r, c + 2, formatted(second3[r] - first3[r]));
        }
        // Rows 1 to 5 of this column were all filled above, so item() cannot return null here.
        for (int r = 1; r <= 5; ++r)
            table->item(r, c + 2)->setBackground(differenceBackground);
        const float dE = colours.deltaE(v2.L, v2.a, v2.b, v1.L, v1.a, v1.b);
        QTableWidgetItem* deltaE = put(6, c, QStringLiteral("ΔE= ") + formatted(dE));
        table->setSpan(6, c, 1, 3);
        deltaE->setBackground(differenceBackground);
        deltaE->setTextAlignment(Qt::AlignCenter);
    }
    for (int r = 2; r <= 5; ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            if (QTableWidgetItem* item = table->item(r, c))
                item->setTextAlignment(Qt::AlignCenter);
}
