/*
 * Lets the user build a tooth contour by mouse. A press on the image label goes through
 * eventFilter(), which either runs the shared contour engine from that spot or edits a list of
 * polygon points and redraws it. Both ways deliver their pixels in contour, in map coordinates,
 * while the manual points stay in label coordinates until they are traced. validate() closes the
 * dialog only if enough pixels have been collected.
 */
#include "snakebuilder.h"

#include "bresenham.h"

#include "snake.h"
#include "ui_snakebuilder.h"

#include <QDebug>
#include <QIcon>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <cstring>

namespace {

constexpr int maxManualPoints = 100;
constexpr int closingDistance = 14; // whole pixels between the last and the first point
// Contours of 100 pixels or fewer count as none, both after an automatic run and in validate().
constexpr int minContourPixels = 101;

} // namespace

snakeBuilder::snakeBuilder(const QImage &picture_, quint8 **toothMask_, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::snakeBuilder)
    , picture(picture_)
    , toothMask(toothMask_)
    , weights{110, 110, 200, 200}
    , iterations(200)
    , divisor(5)
    , closed(false)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // nbPixels must start at 0, or validate() could accept pixels that were never drawn.
    std::memset(&contour, 0, sizeof contour);

    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/iconeContour.png")));
    setWindowTitle(tr("Retouche contour"));

    connect(ui->butVal, &QToolButton::clicked, this, &snakeBuilder::validate);
    connect(ui->butCourbe, &QToolButton::clicked, this, &snakeBuilder::clearList);
    // Both mode buttons drop the manual points, so a polygon is not carried from one mode to the
    // other.
    connect(ui->butPoint, &QToolButton::clicked, this, &snakeBuilder::clearList);

    ui->labelImage->setPixmap(QPixmap::fromImage(picture));
    ui->labelImage->setObjectName(QStringLiteral("target"));
    ui->labelImage->installEventFilter(this);
    ui->butPoint->setChecked(true);

    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
}

snakeBuilder::~snakeBuilder()
{
    delete ui;
}

// Returns false on every path, so the label still receives each event after it has been handled
// here.
bool snakeBuilder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ui->labelImage || event->type() != QEvent::MouseButtonPress)
        return false;

    const auto *mouse = static_cast<QMouseEvent *>(event);
    const int lx = int(std::lround(mouse->localPos().x()));
    const int ly = int(std::lround(mouse->localPos().y()));
    // Undoes the mirroring of the picture: label column 100 is map x 299.
    const int x = 399 - lx;
    const int y = ly;
    // Clicks within the outer ten pixels, or beside the map altogether, are ignored in both modes.
    if (x < 10 || x > 390 || y < 10 || y > 390)
        return false;

    if (ui->butPoint->isChecked()) {
        runAutomatic(x, y);
    } else if (ui->butCourbe->isChecked()) {
        if (mouse->button() == Qt::LeftButton) {
            // A closed polygon takes no more points until a right click reopens it or clearList()
            // starts over.
            if (!closed) {
                contour.nbPixels = 0;
                qDebug("add pontr %d", int(pointsManuels.size()));
                if (pointsManuels.size() < maxManualPoints)
                    pointsManuels.append(QPoint(lx, ly));
                if (drawCourbe())
                    closed = true;
            }
        } else if (mouse->button() == Qt::RightButton) {
            // Reopens the polygon and takes back the last point; on a closed one that is the point
            // placed on top of the first.
            contour.nbPixels = 0;
            closed = false;
            qDebug("delete point");
            if (!pointsManuels.isEmpty())
                pointsManuels.removeLast();
            qDebug("drawCourbe");
            drawCourbe();
            qDebug("finnished");
        }
    }
    return false;
}

void snakeBuilder::runAutomatic(int x, int y)
{
    {
        // The block keeps the lock until contour holds a copy, because the engine's result is a
        // global that the next run overwrites.
        SnakeLock lock;
        snake *s = initSnake();
        s->iterationsMax = quint16(iterations);
        s->poidsUniformite = int(weights[0]);
        s->poidsCourbure = int(weights[1]);
        s->poidsEloignement = int(weights[2]);
        s->poidsInertia = int(weights[3]);
        for (int i = 0; i < snake::size; ++i) {
            for (int j = 0; j < snake::size; ++j) {
                // The map's outermost pixels are forced to background. The edge search visits
                // inner pixels only, so a tooth that reaches the border still gets an outline
                // there. A null mask gives an empty map and thus an empty contour.
                const bool border = i == 0 || i == snake::size - 1 || j == 0 || j == snake::size - 1;
                s->masque[i][j] = (!border && toothMask && toothMask[i][j] != 0) ? 255 : 0;
            }
        }
        contour = *runWithCenter(divisor, x, y);
    }
    if (contour.nbPixels < minContourPixels)
        contour.nbPixels = 0;

    // A 32-bit copy takes the colour as a plain ARGB value, here opaque blue, and leaves picture
    // unmarked for the next redraw.
    QImage shown = picture.convertToFormat(QImage::Format_ARGB32);
    for (int i = 0; i < contour.nbPixels; ++i) {
        // Mirrors map x back to the label column, the reverse of the step in eventFilter().
        const int px = 399 - contour.points[i].x;
        const int py = contour.points[i].y;
        if (shown.valid(px, py))
            shown.setPixel(px, py, 0xff0000ffu);
    }
    ui->labelImage->setPixmap(QPixmap::fromImage(shown));
}

// Redraws the manual points from scratch and refills contour only if they form a closed polygon.
// It returns whether they do, and may change the last point.
bool snakeBuilder::drawCourbe()
{
    QImage shown = picture.convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&shown);
    painter.setPen(QPen(Qt::blue, 2));
    painter.setBrush(QBrush(Qt::blue, Qt::SolidPattern));
    contour.nbPixels = 0;
    qDebug("%d", int(pointsManuels.size()));

    const int n = pointsManuels.size();
    if (n == 0) {
        painter.end();
        ui->labelImage->setPixmap(QPixmap::fromImage(picture));
        return false;
    }

    auto square = [&painter](const QPoint &p) {
        painter.drawRect(QRect(QPoint(p.x() - 3, p.y() - 3), QPoint(p.x() + 2, p.y() + 2)));
    };

    bool nowClosed = false;
    if (n == 1) {
        // A single point has no segment, so the loop below would not show it.
        square(pointsManuels.first());
    } else if (n >= 5) {
        const QPoint d = pointsManuels.last() - pointsManuels.first();
        // The root is cut to whole pixels: offsets of 10 and 10 give 14.14, thus 14, and still
        // close the polygon.
        const int dist = int(std::sqrt(double(d.x()) * d.x() + double(d.y()) * d.y()));
        if (dist <= closingDistance) {
            // Snapping the last point onto the first makes the final segment of the loop below end
            // exactly at the start.
            pointsManuels.last() = pointsManuels.first();
            painter.setPen(QPen(Qt::green, 2));
            nowClosed = true;
        }
    }

    for (int i = 0; i + 1 < n; ++i) {
        const QPoint &a = pointsManuels.at(i);
        const QPoint &b = pointsManuels.at(i + 1);
        painter.drawLine(a, b);
        square(a);
        // An open polygon is shown but leaves no pixels, so it cannot be validated. The x values
        // are mirrored here because contour is kept in map coordinates.
        if (nowClosed)
            bresenham_line(399 - a.x(), a.y(), 399 - b.x(), b.y());
    }
    // Painting must be finished before the image is turned into a pixmap.
    painter.end();
    ui->labelImage->setPixmap(QPixmap::fromImage(shown));
    return nowClosed;
}

bool snakeBuilder::validate()
{
    if (contour.nbPixels >= minContourPixels) {
        accept();
        return true;
    }
    QMessageBox box;
    box.setStyleSheet(QStringLiteral("QWidget {background: rgb(93,93,93);color: white;}"
                                     "QLineEdit, QTextEdit, QComboBox {background: white;color: black;}"));
    box.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/iconeContour.png")));
    box.setWindowTitle(tr("Erreur"));
    box.setText(tr("Le contour n'est pas valide.") + QLatin1Char('\n')
                + tr("Veuillez définir un contour correct ou fermer la fenêtre sans valider."));
    // Blocks until the message is dismissed; the dialog itself stays open, as accept() was not
    // called.
    box.exec();
    return false;
}

void snakeBuilder::clearList()
{
    closed = false;
    pointsManuels.clear();
    ui->labelImage->setPixmap(QPixmap::fromImage(picture));
}

void snakeBuilder::appendPixel(int x, int y)
{
    // Pixels beyond the capacity of the array are dropped, so a very long polygon ends up cut
    // short.
    if (contour.nbPixels >= resultSnake::maxPixels)
        return;
    contour.points[contour.nbPixels].x = quint16(x);
    contour.points[contour.nbPixels].y = quint16(y);
    ++contour.nbPixels;
}

// Same line rule as the active contour's tracing, appending to this dialog's contour.
void snakeBuilder::bresenham_line(int x0, int y0, int x1, int y1)
{
    traceLine(x0, y0, x1, y1, [this](int x, int y) { appendPixel(x, y); });
}

void snakeBuilder::bresteepline(int a0, int b0, int a1, int b1)
{
    traceSteepLine(a0, b0, a1, b1, [this](int x, int y) { appendPixel(x, y); });
}
