#include "imageviewer.h"

#include "qmessageboxx.h"
#include "safepicture.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {
constexpr double ZOOM_IN_STEP = 1.25;
constexpr double ZOOM_OUT_STEP = 0.8;
constexpr double MAX_ZOOM = 3.0;
constexpr double MIN_ZOOM = 0.333;
} // namespace

ImageViewer::ImageViewer() : QMainWindow(), printer(new QPrinter(QPrinter::ScreenResolution))
{
    setWindowTitle(tr("Visionneuse"));
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/dent.png")));

    imageLabel = new QLabel;
    imageLabel->setBackgroundRole(QPalette::Base);
    imageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    imageLabel->setScaledContents(true);

    scrollArea = new QScrollArea;
    scrollArea->setBackgroundRole(QPalette::Dark);
    scrollArea->setWidget(imageLabel);
    setCentralWidget(scrollArea);

    createActions();
    createMenus();

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize avail = screen->availableSize();
        resize(int(std::round(std::round(avail.width() * 3.0) / 5.0)),
               int(std::round(std::round(avail.height() * 3.0) / 5.0)));
    }
}

ImageViewer::~ImageViewer()
{
    // The scroll area (with the label) goes before the printer.
    delete scrollArea;
    scrollArea = nullptr;
    imageLabel = nullptr;
}

QPixmap ImageViewer::picture() const
{
    return imageLabel->pixmap(Qt::ReturnByValue);
}

bool ImageViewer::loadFile(const QByteArray& bytes)
{
    // The bytes are a case's photo, possibly another company's through the cloud.
    const SafePicture::Picture decoded = SafePicture::fromData(bytes);
    const QImage& image = decoded.image;
    if (image.isNull()) {
        qmessageboxx box;
        box.setWindowTitle(QGuiApplication::applicationDisplayName());
        box.setIcon(QMessageBox::Critical);
        box.setText(tr("Erreur Chargement %1.")
                        .arg(decoded.verdict == SafePicture::Verdict::TooLarge
                                 ? tr("de l'image : dimensions trop grandes")
                                 : tr("de l'image : format non reconnu")));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        imageLabel->setPixmap(QPixmap());
        imageLabel->resize(0, 0);
        return false;
    }

    imageLabel->setPixmap(QPixmap::fromImage(image));
    scaleFactor = 1.0;
    printAct->setEnabled(true);
    fitToWindowAct->setEnabled(true);
    updateActions();
    if (!fitToWindowAct->isChecked())
        imageLabel->resize(image.size());
    return true;
}

void ImageViewer::scaleToWindow()
{
    const QSize size = picture().size();
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const float factor = qMin(float(scrollArea->width()) / float(size.width()),
                              float(scrollArea->height()) / float(size.height()));
    if (!(factor > 0.0f) || !(scaleFactor > 0.0))
        return; // collapsed scroll area: no zoom to aim at
    // scaleImage multiplies the current zoom: aim at the fitting zoom from wherever it is.
    scaleImage(double(factor) / scaleFactor);
}

void ImageViewer::scaleImage(double factor)
{
    scaleFactor *= factor;
    const QSize size = picture().size();
    imageLabel->resize(int(std::round(size.width() * scaleFactor)),
                       int(std::round(size.height() * scaleFactor)));

    adjustScrollBar(scrollArea->horizontalScrollBar(), factor);
    adjustScrollBar(scrollArea->verticalScrollBar(), factor);

    zoomInAct->setEnabled(scaleFactor < MAX_ZOOM);
    zoomOutAct->setEnabled(scaleFactor > MIN_ZOOM);
}

void ImageViewer::adjustScrollBar(QScrollBar* scrollBar, double factor)
{
    // Keeps the point at the middle of the view in place.
    scrollBar->setValue(
        int(factor * scrollBar->value() + ((factor - 1) * scrollBar->pageStep() / 2)));
}

void ImageViewer::zoomIn()
{
    scaleImage(ZOOM_IN_STEP);
}

void ImageViewer::zoomOut()
{
    scaleImage(ZOOM_OUT_STEP);
}

void ImageViewer::normalSize()
{
    imageLabel->resize(picture().size());
    scaleFactor = 1.0;
}

void ImageViewer::fitToWindow()
{
    const bool fit = fitToWindowAct->isChecked();
    scrollArea->setWidgetResizable(fit);
    if (!fit)
        normalSize();
    updateActions();
}

void ImageViewer::updateActions()
{
    const bool free = !fitToWindowAct->isChecked();
    zoomInAct->setEnabled(free);
    zoomOutAct->setEnabled(free);
    normalSizeAct->setEnabled(free);
}

void ImageViewer::wheelEvent(QWheelEvent* event)
{
    // Reached only once the scroll area can no longer scroll in that direction.
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta > 0)
        scaleImage(ZOOM_IN_STEP);
    else if (delta < 0)
        scaleImage(ZOOM_OUT_STEP);
    event->accept();
}

bool ImageViewer::paintOn(QPrinter* target) const
{
    const QPixmap pm = picture();
    if (pm.isNull() || !target)
        return false;
    QPainter painter;
    if (!painter.begin(target))
        return false;
    const QRect rect = painter.viewport();
    QSize size = pm.size();
    size.scale(rect.size(), Qt::KeepAspectRatio);
    painter.setViewport(rect.x(), rect.y(), size.width(), size.height());
    painter.setWindow(pm.rect());
    painter.drawPixmap(0, 0, pm);
    return painter.end();
}

void ImageViewer::print()
{
    QPrintDialog dialog(printer.get(), this);
    if (dialog.exec())
        paintOn(printer.get());
}

void ImageViewer::createActions()
{
    printAct = new QAction(tr("&Imprimer..."), this);
    printAct->setShortcut(QKeySequence(tr("Ctrl+P"), QKeySequence::NativeText));
    printAct->setEnabled(false);
    connect(printAct, &QAction::triggered, this, &ImageViewer::print);

    exitAct = new QAction(tr("Fermer"), this);
    exitAct->setShortcut(QKeySequence(tr("Ctrl+Q"), QKeySequence::NativeText));
    connect(exitAct, &QAction::triggered, this, &QWidget::close);

    zoomInAct = new QAction(tr("Zoom &+ (25%)"), this);
    zoomInAct->setShortcut(QKeySequence(tr("Ctrl++"), QKeySequence::NativeText));
    zoomInAct->setEnabled(false);
    connect(zoomInAct, &QAction::triggered, this, &ImageViewer::zoomIn);

    zoomOutAct = new QAction(tr("Zoom &- (25%)"), this);
    zoomOutAct->setShortcut(QKeySequence(tr("Ctrl+-"), QKeySequence::NativeText));
    zoomOutAct->setEnabled(false);
    connect(zoomOutAct, &QAction::triggered, this, &ImageViewer::zoomOut);

    normalSizeAct = new QAction(tr("&Taille initiale"), this);
    normalSizeAct->setShortcut(QKeySequence(tr("Ctrl+S"), QKeySequence::NativeText));
    normalSizeAct->setEnabled(false);
    connect(normalSizeAct, &QAction::triggered, this, &ImageViewer::normalSize);

    fitToWindowAct = new QAction(tr("&Ajuster"), this);
    fitToWindowAct->setShortcut(QKeySequence(tr("Ctrl+F"), QKeySequence::NativeText));
    fitToWindowAct->setEnabled(false);
    fitToWindowAct->setCheckable(true);
    connect(fitToWindowAct, &QAction::triggered, this, &ImageViewer::fitToWindow);
}

void ImageViewer::createMenus()
{
    fileMenu = new QMenu(tr("&Fichier"), this);
    fileMenu->addAction(printAct);
    fileMenu->addSeparator();
    fileMenu->addAction(exitAct);

    viewMenu = new QMenu(tr("&Vue"), this);
    viewMenu->addAction(zoomInAct);
    viewMenu->addAction(zoomOutAct);
    viewMenu->addAction(normalSizeAct);
    viewMenu->addSeparator();
    viewMenu->addAction(fitToWindowAct);

    menuBar()->addMenu(fileMenu);
    menuBar()->addMenu(viewMenu);
}
