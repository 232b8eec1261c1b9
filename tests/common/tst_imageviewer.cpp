/*
 * Drives an ImageViewer through loadFile(), its menu actions and wheel events, and reads the
 * result mostly from the label inside its scroll area. The pictures are PNGs made in memory, red
 * on the left and blue on the right, so sizes and sides are known exactly. Actions are found by
 * their menu text and the label through the scroll area, without touching the viewer's private
 * members. Where a load is meant to fail, a ModalCloser has to be armed first, because the message
 * box would otherwise block the test.
 */
#include "imageviewer.h"
#include "modalcloser.h"
#include "picturebomb.h"
#include "resources_init.h"

#include <QAction>
#include <QBuffer>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest>

namespace {
// The right half takes what the integer division leaves: a width of 5 gives 2 red columns and 3
// blue ones. The temporary painter ends with its statement, before the image is saved.
QByteArray pngOf(const QSize& size, QColor left = Qt::red, QColor right = Qt::blue)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(left);
    QPainter(&img).fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), right);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// The match is exact and includes the ampersand of the shortcut letter. The result is null when no
// action has that text; construction() checks for this, while the other tests use the pointer
// directly.
QAction* action(ImageViewer& v, const QString& text)
{
    for (QAction* a : v.findChildren<QAction*>())
        if (a->text() == text)
            return a;
    return nullptr;
}
QLabel* label(ImageViewer& v)
{
    return qobject_cast<QLabel*>(v.findChild<QScrollArea*>()->widget());
}
QScrollArea* area(ImageViewer& v)
{
    return v.findChild<QScrollArea*>();
}
// A wheel turn as the window system delivers it: spontaneous, so that the application passes
// it on to the parents when the receiver ignores it.
bool wheel(QWidget* target, int delta)
{
    const QPointF pos(10, 10);
    // The angle is counted in eighths of a degree, so 120 is one usual wheel notch of 15 degrees.
    // The pixel delta stays empty, as with a plain mouse.
    QWheelEvent ev(pos, target->mapToGlobal(pos.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&ev);
    qApp->notify(target, &ev);
    return ev.isAccepted();
}
const QString ZOOM_IN = "Zoom &+ (25%)", ZOOM_OUT = "Zoom &- (25%)", NORMAL = "&Taille initiale", FIT = "&Ajuster",
              PRINT = "&Imprimer...", CLOSE = "Fermer";
} // namespace

class TestImageViewer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        chromalyneInitResources();
        // The message box tests expect this name as the title of the box.
        QApplication::setApplicationDisplayName("CHROMALYNE");
    }

    void construction()
    {
        ImageViewer v;
        QCOMPARE(v.windowTitle(), QStringLiteral("Visionneuse"));
        QVERIFY(!v.windowIcon().isNull());
        QVERIFY(!v.windowIcon().availableSizes().isEmpty()); // the resource exists
        QVERIFY(!v.isVisible());

        struct Expect
        {
            QString text, shortcut;
            bool enabled, checkable;
        };
        // Before a picture is loaded, closing is the one action available; the others have nothing
        // to work on.
        const QList<Expect> expected{{PRINT, "Ctrl+P", false, false},   {CLOSE, "Ctrl+Q", true, false},
                                     {ZOOM_IN, "Ctrl++", false, false}, {ZOOM_OUT, "Ctrl+-", false, false},
                                     {NORMAL, "Ctrl+S", false, false},  {FIT, "Ctrl+F", false, true}};
        for (const Expect& e : expected) {
            QAction* a = action(v, e.text);
            QVERIFY2(a, qPrintable(e.text));
            QCOMPARE(a->shortcut(), QKeySequence(e.shortcut));
            QCOMPARE(a->isEnabled(), e.enabled);
            QCOMPARE(a->isCheckable(), e.checkable);
        }

        const QList<QAction*> menus = v.menuBar()->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), QStringLiteral("&Fichier"));
        QCOMPARE(menus[1]->text(), QStringLiteral("&Vue"));
        QStringList file, view;
        for (QAction* a : menus[0]->menu()->actions())
            file << (a->isSeparator() ? "-" : a->text());
        for (QAction* a : menus[1]->menu()->actions())
            view << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(file, (QStringList{PRINT, "-", CLOSE}));
        QCOMPARE(view, (QStringList{ZOOM_IN, ZOOM_OUT, NORMAL, "-", FIT}));

        const QSize avail = QGuiApplication::primaryScreen()->availableSize();
        QCOMPARE(v.size(), QSize(qRound(avail.width() * 3.0 / 5.0), qRound(avail.height() * 3.0 / 5.0)));
        // With this policy and scaled contents the label can take whatever size the zoom gives it,
        // and the picture stretches to fill it, instead of the pixmap's own size holding it back.
        QCOMPARE(label(v)->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
        QVERIFY(label(v)->hasScaledContents());
    }

    void loadShowsPictureAtOwnSize()
    {
        ImageViewer v;
        QVERIFY(v.loadFile(pngOf(QSize(320, 200))));
        QCOMPARE(label(v)->size(), QSize(320, 200));
        QCOMPARE(label(v)->pixmap(Qt::ReturnByValue).size(), QSize(320, 200));
        for (const QString& t : {PRINT, FIT, ZOOM_IN, ZOOM_OUT, NORMAL})
            QVERIFY2(action(v, t)->isEnabled(), qPrintable(t));
    }

    void zoomChain_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QList<int>>("sizes");
        // The action stays enabled after steps 1 to 4 and goes off after the fifth, the one that
        // crosses the limit.
        QTest::addColumn<int>("lastEnabledStep");
        // 1024 x 1.25^n: 1.25, 1.5625, 1.953125, 2.44140625, 3.0517578125 (>= 3: disabled).
        QTest::newRow("zoom in") << ZOOM_IN << QList<int>{1280, 1600, 2000, 2500, 3125} << 4;
        // 1024 x 0.8^n: ... 0.4096, 0.32768 (<= 0.333: disabled).
        QTest::newRow("zoom out") << ZOOM_OUT << QList<int>{819, 655, 524, 419, 336} << 4;
    }
    void zoomChain()
    {
        QFETCH(QString, which);
        QFETCH(QList<int>, sizes);
        QFETCH(int, lastEnabledStep);
        ImageViewer v;
        QVERIFY(v.loadFile(pngOf(QSize(1024, 512))));
        QAction* a = action(v, which);
        for (int i = 0; i < sizes.size(); ++i) {
            QVERIFY(a->isEnabled());
            a->trigger();
            // Sizes come from the running factor and not from the previous rounded width: 1024 x
            // 0.32768 is 335.54, so 336, whereas 419 x 0.8 would give 335.
            QCOMPARE(label(v)->width(), sizes[i]);
            QCOMPARE(a->isEnabled(), i + 1 <= lastEnabledStep);
        }
        action(v, NORMAL)->trigger();
        QCOMPARE(label(v)->size(), QSize(1024, 512));
        // Starting from a factor left at 3.05 or 0.33, this step would not give 1280.
        action(v, ZOOM_IN)->trigger();
        QCOMPARE(label(v)->width(), 1280); // the zoom is back to 1.0
        QVERIFY(action(v, ZOOM_OUT)->isEnabled());
    }

    void zoomKeepsCentreOfView()
    {
        ImageViewer v;
        v.resize(400, 300);
        v.show();
        QVERIFY(v.loadFile(pngOf(QSize(2000, 2000))));
        // The scroll bar gets its range from the layout, so events have to run before a value is
        // set; without a range, 500 would be clamped.
        QCoreApplication::processEvents();
        QScrollBar* h = area(v)->horizontalScrollBar();
        h->setValue(500);
        const int page = h->pageStep();
        action(v, ZOOM_IN)->trigger();
        QCoreApplication::processEvents();
        // The centre before the zoom is 500 + page / 2. Scaled by 1.25 and less half a page, it
        // gives the new value: with a page of 400, 700 becomes 875 and the bar stands at 675.
        QCOMPARE(h->value(), int(1.25 * 500 + 0.25 * page / 2));
    }

    void fitToWindowMode()
    {
        ImageViewer v;
        v.resize(600, 400);
        v.show();
        QVERIFY(v.loadFile(pngOf(QSize(1000, 300))));
        // Zooming first gives the fit mode a factor other than 1.0 to deal with, so that one
        // surviving the next load would be seen at the end.
        action(v, ZOOM_IN)->trigger();
        QAction* fit = action(v, FIT);
        fit->trigger();
        QVERIFY(fit->isChecked());
        QCoreApplication::processEvents();
        QCOMPARE(label(v)->size(), area(v)->viewport()->size()); // stretched, proportions not kept
        QVERIFY(!action(v, ZOOM_IN)->isEnabled());
        QVERIFY(!action(v, ZOOM_OUT)->isEnabled());
        QVERIFY(!action(v, NORMAL)->isEnabled());

        // Loading in that mode leaves the size to the scroll area and the zoom actions off.
        QVERIFY(v.loadFile(pngOf(QSize(50, 50))));
        QCoreApplication::processEvents();
        QCOMPARE(label(v)->size(), area(v)->viewport()->size());
        QVERIFY(!action(v, ZOOM_IN)->isEnabled());

        fit->trigger();
        QVERIFY(!fit->isChecked());
        // Leaving the mode shows the new picture at its own size; the earlier factor of 1.25 would
        // have given 63 x 63.
        QCOMPARE(label(v)->size(), QSize(50, 50));
        QVERIFY(action(v, ZOOM_IN)->isEnabled());
        QVERIFY(action(v, NORMAL)->isEnabled());
        action(v, ZOOM_IN)->trigger();
        QCOMPARE(label(v)->size(), QSize(63, 63)); // from 1.0: 62.5 rounded
    }

    void scaleToWindowFits()
    {
        ImageViewer v;
        v.resize(700, 500);
        v.show();
        QVERIFY(v.loadFile(pngOf(QSize(1000, 500))));
        QCoreApplication::processEvents();
        const QSize sa = area(v)->size();
        // The smaller ratio wins so that the whole picture fits. For an area of 700 x 470 the
        // ratios are 0.7 and 0.94, which gives 700 x 350. The size is that of the scroll area
        // itself, not of its viewport.
        const float f = qMin(float(sa.width()) / 1000.f, float(sa.height()) / 500.f);
        v.scaleToWindow();
        const QSize fitted(qRound(1000 * double(f)), qRound(500 * double(f)));
        QCOMPARE(label(v)->size(), fitted);
        // From a zoomed view it lands on the same fit.
        action(v, ZOOM_IN)->trigger();
        action(v, ZOOM_IN)->trigger();
        v.scaleToWindow();
        QCOMPARE(label(v)->size(), fitted);

        // A small picture is enlarged; the zoom actions follow the reached zoom.
        QVERIFY(v.loadFile(pngOf(QSize(20, 10))));
        v.scaleToWindow();
        // More than 300 from 20 means a factor above 15, far past the limit of 3, so zooming in is
        // off and zooming out is on.
        QVERIFY(label(v)->width() > 300);
        QVERIFY(!action(v, ZOOM_IN)->isEnabled());
        QVERIFY(action(v, ZOOM_OUT)->isEnabled());
    }

    void scaleToWindowWithoutPicture()
    {
        ImageViewer v;
        v.show();
        const QSize before = label(v)->size();
        v.scaleToWindow();
        // With no picture there is no size to divide by, so the call has to leave the label and
        // the actions alone.
        QCOMPARE(label(v)->size(), before);
        QVERIFY(!action(v, ZOOM_IN)->isEnabled());
    }

    void wheelZooms()
    {
        ImageViewer v;
        v.resize(800, 600);
        v.show();
        QVERIFY(v.loadFile(pngOf(QSize(100, 80))));
        wheel(&v, 120);
        QCOMPARE(label(v)->width(), 125);
        // One turn back multiplies by 0.8, the inverse of 1.25, so 125 returns to exactly 100.
        wheel(&v, -120);
        QCOMPARE(label(v)->width(), 100);
        wheel(&v, 0);
        QCOMPARE(label(v)->width(), 100);
        // The picture fits, so the scroll area cannot use the turn: it reaches the window.
        wheel(area(v)->viewport(), 120);
        QCOMPARE(label(v)->width(), 125);
        wheel(area(v)->viewport(), -120);
        QCOMPARE(label(v)->width(), 100);

        // The wheel ignores the limits of the zoom actions...
        for (int i = 0; i < 6; ++i)
            wheel(&v, 120);
        // 1.25 to the sixth is about 3.81, so the width is 381. The menu action would have stopped
        // after the fifth step, at 3.05.
        QCOMPARE(label(v)->width(), qRound(100 * std::pow(1.25, 6)));
        QVERIFY(!action(v, ZOOM_IN)->isEnabled());
        // ... and the fit-to-window mode.
        action(v, FIT)->trigger();
        QVERIFY(!action(v, ZOOM_OUT)->isEnabled());
        // From 3.81 one turn back gives 3.05, still past the limit, so zooming in stays off. Had
        // the fit mode reset the factor to 1.0, the result would be 0.8 and both actions would be
        // on.
        wheel(&v, -120);
        QVERIFY(action(v, ZOOM_OUT)->isEnabled()); // zoomed all the same (3.05)
        QVERIFY(!action(v, ZOOM_IN)->isEnabled());
    }

    void wheelScrollsBeforeZooming()
    {
        ImageViewer v;
        v.resize(400, 300);
        v.show();
        // The picture is narrower than the window but much taller, so the vertical bar is the one
        // that matters here.
        QVERIFY(v.loadFile(pngOf(QSize(300, 2000))));
        QCoreApplication::processEvents();
        QScrollBar* bar = area(v)->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        wheel(area(v)->viewport(), -120); // down: the picture scrolls
        QVERIFY(bar->value() > 0);
        QCOMPARE(label(v)->width(), 300);
        bar->setValue(bar->maximum());
        // A bar already at its end leaves the turn unused, so it travels up to the window, which
        // zooms: 300 x 0.8 is 240.
        wheel(area(v)->viewport(), -120); // at the bottom: the window zooms out
        QCOMPARE(label(v)->width(), 240);
    }

    void badBytesReportedInMessageBox()
    {
        ImageViewer v;
        // A picture is loaded and zoomed first, so that the failure has something to clear: the
        // label must end up empty and of size zero.
        QVERIFY(v.loadFile(pngOf(QSize(64, 64))));
        action(v, ZOOM_IN)->trigger();
        ModalCloser closer;
        // Armed before the load, since loadFile() does not return until its box is closed.
        closer.acceptNext();
        QVERIFY(!v.loadFile(QByteArray("GIF89a this is not a picture")));
        QCOMPARE(closer.handledCount(), 1);
        const ModalCloser::Seen box = closer.last();
        QCOMPARE(box.className, QStringLiteral("qmessageboxx"));
        QCOMPARE(box.title, QStringLiteral("CHROMALYNE"));
        QVERIFY2(box.text.startsWith("Erreur Chargement "), qPrintable(box.text));
        QCOMPARE(box.buttons.size(), 1);
        QCOMPARE(ModalCloser::withoutMarks(box.buttons.first()), QStringLiteral("OK"));

        QVERIFY(label(v)->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(label(v)->size(), QSize(0, 0));
        QVERIFY(action(v, PRINT)->isEnabled()); // the actions keep their state
        QVERIFY(action(v, FIT)->isEnabled());
        v.scaleToWindow(); // no picture: nothing to do
        QCOMPARE(label(v)->size(), QSize(0, 0));

        // The closer is armed again for the second box, and its count keeps adding up. Empty input
        // is reported like unreadable bytes rather than passed over.
        closer.acceptNext();
        QVERIFY(!v.loadFile(QByteArray()));
        QCOMPARE(closer.handledCount(), 2);
    }

    // A photo whose header asks for gigabytes (another company's, through the cloud) is refused
    // before it is decoded, with the load failure's box; the picture shown before is dropped.
    void pictureBombRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Decoded at 4 bytes a pixel, this one would need 1.6 GB and the next 6.4 GB, although the
        // bytes handed over describe no more than the size.
        QTest::newRow("20000 x 20000") << PictureBomb::jpeg(20000, 20000);
        QTest::newRow("40000 x 40000") << PictureBomb::jpeg(40000, 40000);
    }
    void pictureBombRefused()
    {
        QFETCH(QByteArray, bytes);
        ImageViewer v;
        QVERIFY(v.loadFile(pngOf(QSize(64, 64))));
        ModalCloser closer;
        closer.acceptNext();
        // Created once the small picture is loaded and read after scaleToWindow(), so that a
        // decode put off until scaling would be counted as well.
        const PictureBomb::PeakGrowth peak;
        QVERIFY(!v.loadFile(bytes));
        v.scaleToWindow();
        const qint64 growth = peak.bytes();
        QVERIFY2(growth < PictureBomb::kAllowedGrowth, qPrintable(QString::number(growth)));
        QCOMPARE(closer.handledCount(), 1);
        QCOMPARE(closer.last().className, QStringLiteral("qmessageboxx"));
        // The exact text matters: it tells a refusal over the dimensions from an ordinary failure
        // to decode.
        QCOMPARE(closer.last().text, QStringLiteral("Erreur Chargement de l'image : dimensions trop grandes."));
        QVERIFY(label(v)->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(label(v)->size(), QSize(0, 0));
    }

    void reloadResetsZoom()
    {
        ImageViewer v;
        QVERIFY(v.loadFile(pngOf(QSize(200, 100))));
        action(v, ZOOM_IN)->trigger();
        action(v, ZOOM_IN)->trigger();
        QVERIFY(v.loadFile(pngOf(QSize(300, 150))));
        QCOMPARE(label(v)->size(), QSize(300, 150));
        action(v, ZOOM_OUT)->trigger();
        // 300 x 0.8 is 240. If the factor of 1.5625 had outlived the reload, this step would have
        // led to 1.25 and a width of 375.
        QCOMPARE(label(v)->size(), QSize(240, 120));
    }

    void printsToPdfPage()
    {
        ImageViewer v;
        QPrinter none;
        // Without a picture, paintOn() reports false instead of producing an empty page.
        QVERIFY(!v.paintOn(&none)); // no picture yet

        QVERIFY(v.loadFile(pngOf(QSize(400, 200))));
        QTemporaryDir dir;
        const QString pdf = dir.filePath("visionneuse.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        // Other programs read the file right after this call, so painting has to be finished, and
        // the PDF written out, by the time it returns.
        QVERIFY(v.paintOn(&printer));

        QProcess info;
        info.start("pdfinfo", {pdf});
        QVERIFY2(info.waitForFinished(20000), "pdfinfo (poppler-utils) is needed");
        // The line break in the pattern keeps 10 or 12 pages from passing as 1.
        QVERIFY(QString::fromLatin1(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+1\\n")));

        QProcess raster;
        // At 30 dots per inch an A4 page is about 248 x 351 pixels, enough to measure and quick to
        // scan. With -singlefile the output is page.png, with no page number added to the name.
        raster.start("pdftoppm", {"-r", "30", "-png", "-singlefile", pdf, dir.filePath("page")});
        QVERIFY(raster.waitForFinished(20000));
        QCOMPARE(raster.exitCode(), 0);
        const QImage page(dir.filePath("page.png"));
        QVERIFY(!page.isNull());
        // The picture fills the printable width at its own proportions: red left, blue right.
        QRect red, blue;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                // The thresholds leave out white paper and blended edge pixels; each match widens
                // the rectangle of its colour.
                const QColor c = page.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    red |= QRect(x, y, 1, 1);
                if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
                    blue |= QRect(x, y, 1, 1);
            }
        QVERIFY(!red.isEmpty() && !blue.isEmpty());
        QVERIFY(red.right() < blue.left());
        QCOMPARE(red.top(), blue.top());
        const QRect whole = red | blue;
        // The source is 400 x 200, a ratio of 2.0. The margin of 0.1 allows for edge pixels lost
        // at this low resolution.
        QVERIFY2(qAbs(double(whole.width()) / whole.height() - 2.0) < 0.1,
                 qPrintable(QString("%1x%2").arg(whole.width()).arg(whole.height())));
        QVERIFY(whole.width() > page.width() * 0.7);
    }

    void closeHides()
    {
        ImageViewer v;
        v.show();
        QVERIFY(v.isVisible());
        action(v, CLOSE)->trigger();
        QVERIFY(!v.isVisible());
        // Closing hides the window and keeps the viewer, so the same object can load another
        // picture.
        QVERIFY(v.loadFile(pngOf(QSize(10, 10)))); // still usable
    }
};

QTEST_MAIN(TestImageViewer)
#include "tst_imageviewer.moc"
