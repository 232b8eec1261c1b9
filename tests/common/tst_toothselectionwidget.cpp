/*
 * Exercises a widget that shows a dental arch and lets teeth be selected by mouse presses. The
 * reference for positions is the picture arcadeMask.png, whose red channel holds a tooth number, 0
 * for background or 255 for gum at each pixel. initTestCase reads it once and stores one press
 * point for each region; the press tests depend on those points, and the painting test compares
 * the widget with the pictures pixel by pixel through the same map. The last test covers the
 * conversion of tooth numbers to the US numbering, which needs no widget.
 */
#include "resources_init.h"
#include "toothselectionwidget.h"
#include "tovikgui_tools.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const QString kArcade = QStringLiteral(":/images/images/arcade/");

// A point deep inside the region of `value` on the click map (its 7 x 7 neighbourhood holds
// the same value), closest to the region's centroid.
QPoint regionPoint(const QImage& map, int value)
{
    // First pass: sums the coordinates of the pixels carrying the value, so that their mean gives
    // the centroid.
    qint64 sx = 0, sy = 0, n = 0;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            if (qRed(map.pixel(x, y)) == value) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n == 0)
        return {-1, -1};
    const QPoint centre(int(sx / n), int(sy / n));
    QPoint best(-1, -1);
    int bestDist = INT_MAX;
    // The scan keeps 3 pixels away from the borders, so the 7 x 7 test below does not read outside
    // the image. The centroid is only a target: in a curved region it can lie outside the region
    // itself, so the nearest interior pixel is searched instead. Because of the strict comparison,
    // the first pixel in row order wins a tie.
    for (int y = 3; y < map.height() - 3; ++y)
        for (int x = 3; x < map.width() - 3; ++x) {
            bool inside = true;
            for (int dy = -3; dy <= 3 && inside; ++dy)
                for (int dx = -3; dx <= 3 && inside; ++dx)
                    inside = qRed(map.pixel(x + dx, y + dy)) == value;
            const int d = (QPoint(x, y) - centre).manhattanLength();
            if (inside && d < bestDist) {
                bestDist = d;
                best = QPoint(x, y);
            }
        }
    // Still (-1, -1) when the region exists but is too thin to hold a 7 x 7 block; the caller
    // checks x for this.
    return best;
}

// Turns a brace list into the exact type QList<int>, which the data columns are fetched as and
// QCOMPARE needs on both sides.
QList<int> ints(std::initializer_list<int> l)
{
    return QList<int>(l);
}

} // namespace

class TestToothSelectionWidget : public QObject
{
    Q_OBJECT

    QImage m_map;
    QHash<int, QPoint> m_points; // FDI number (or 0 background, 255 gum) -> press point at 600 x 220

    // A value without a stored point gives (-1, -1). For the values collected in initTestCase this
    // cannot reach a test, since a missing region fails there and QtTest then runs none of the
    // test functions.
    QPoint point(int value) const { return m_points.value(value, QPoint(-1, -1)); }

private slots:
    void initTestCase()
    {
        // The pictures are read from Qt resource paths, so the resources have to be registered
        // before the first QImage is loaded.
        chromalyneInitResources();
        m_map = QImage(kArcade + "arcadeMask.png");
        QCOMPARE(m_map.size(), QSize(600, 220));
        // Background and gum plus 32 teeth, each numbered quadrant times ten plus position: q = 3
        // and p = 6 give 36.
        QList<int> values{0, 255};
        for (int q = 1; q <= 4; ++q)
            for (int p = 1; p <= 8; ++p)
                values << q * 10 + p;
        for (int v : values) {
            const QPoint p = regionPoint(m_map, v);
            QVERIFY2(p.x() >= 0, qPrintable(QString("no region %1 on the click map").arg(v)));
            m_points.insert(v, p);
        }
    }

    void picturesExist_data()
    {
        QTest::addColumn<QString>("name");
        // Seven pictures, each with and without the US suffix, plus the click map, which is tested
        // in one form only: 15 rows.
        for (const char* base : {"arcadeBase", "arcadeBasePrinter", "arcadeProdFirst", "arcadeProdOpt",
                                 "arcadeProdFirstPrinter", "arcadeProdOptPrinter", "arcadeRef"}) {
            QTest::newRow(base) << QString(base) + ".png";
            QTest::newRow(qPrintable(QString(base) + "US")) << QString(base) + "US.png";
        }
        QTest::newRow("arcadeMask") << QStringLiteral("arcadeMask.png");
    }
    void picturesExist()
    {
        QFETCH(QString, name);
        QCOMPARE(QImage(kArcade + name).size(), QSize(600, 220));
    }

    void clickMapHoldsEveryToothOnce()
    {
        // Comparing whole sets fails in both directions: when a tooth is missing, and when a stray
        // value appears, such as a blended colour on the edge between two regions, which would be
        // read as a wrong tooth number.
        QSet<int> seen;
        for (int y = 0; y < m_map.height(); ++y)
            for (int x = 0; x < m_map.width(); ++x)
                seen.insert(qRed(m_map.pixel(x, y)));
        QSet<int> expected{0, 255};
        for (int q = 1; q <= 4; ++q)
            for (int p = 1; p <= 8; ++p)
                expected.insert(q * 10 + p);
        QCOMPARE(seen, expected);
    }

    void construction()
    {
        // The arguments are the mode, the width and height of the box, then the US and printer
        // switches that overlays() varies.
        ToothSelectionWidget w(1, 427, 175, false, false, nullptr);
        QCOMPARE(w.minimumSize(), QSize(427, 175));
        QCOMPARE(w.maximumSize(), QSize(427, 175));
        // Until the first redraw the arch is shown unscaled.
        QCOMPARE(w.pixmap()->size(), QSize(600, 220));
        QVERIFY(w.getSelectedTeeth().isEmpty());
        QVERIFY(w.styleSheet().contains("background: rgb(93,93,93)"));
    }

    void press_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("initial");
        QTest::addColumn<int>("tooth");
        QTest::addColumn<int>("button");
        QTest::addColumn<QList<int>>("expected");

        const int left = Qt::LeftButton, right = Qt::RightButton;
        // Mode 0 holds a single tooth: a press replaces the list and never empties it. In mode 1
        // the first tooth is special, since pressing it clears the whole list while pressing a
        // later one removes only that one. Modes 2 and 7 simply toggle.
        QTest::newRow("mode 0 empty") << 0 << ints({}) << 11 << left << ints({11});
        QTest::newRow("mode 0 replaces") << 0 << ints({11}) << 26 << left << ints({26});
        QTest::newRow("mode 0 same tooth stays") << 0 << ints({21}) << 21 << left << ints({21});
        QTest::newRow("mode 0 right button") << 0 << ints({}) << 45 << right << ints({45});
        QTest::newRow("mode 1 empty") << 1 << ints({}) << 11 << left << ints({11});
        QTest::newRow("mode 1 removes later tooth") << 1 << ints({11, 12, 13}) << 12 << left << ints({11, 13});
        QTest::newRow("mode 1 appends") << 1 << ints({11, 12, 13}) << 14 << left << ints({11, 12, 13, 14});
        QTest::newRow("mode 1 first clears") << 1 << ints({11, 12, 13}) << 11 << left << ints({});
        // A press removes each copy of the tooth, so {31, 32, 32} becomes {31} and not {31, 32}.
        QTest::newRow("mode 1 duplicates removed") << 1 << ints({31, 32, 32}) << 32 << left << ints({31});
        QTest::newRow("mode 2 first toggles only") << 2 << ints({11, 12}) << 11 << left << ints({12});
        QTest::newRow("mode 2 appends") << 2 << ints({11, 12}) << 37 << left << ints({11, 12, 37});
        QTest::newRow("mode 7 toggles") << 7 << ints({44}) << 44 << right << ints({});
    }
    void press()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, initial);
        QFETCH(int, tooth);
        QFETCH(int, button);
        QFETCH(QList<int>, expected);

        ToothSelectionWidget w(uchar(mode), 600, 220, false, false, nullptr);
        w.setSelectedTeeth(initial);
        // The starting list must have been accepted unchanged, otherwise the expected result would
        // be measured from another state.
        QCOMPARE(w.getSelectedTeeth(), initial);
        QSignalSpy spy(&w, &ToothSelectionWidget::toothClicked);
        // The widget has the size of the click map, 600 x 220, so the stored point can be used
        // without scaling.
        QTest::mousePress(&w, Qt::MouseButton(button), Qt::NoModifier, point(tooth));
        QCOMPARE(w.getSelectedTeeth(), expected);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), tooth);
        // The signal's second argument is the mode as uchar, so it is read back with that type.
        QCOMPARE(spy.at(0).at(1).value<uchar>(), uchar(mode));
        // A press redraws the arch at the widget's size.
        QCOMPARE(w.pixmap()->size(), QSize(600, 220));
    }

    void modeZeroRepeatedPressSignalsAgain()
    {
        ToothSelectionWidget w(0, 600, 220, false, false, nullptr);
        QSignalSpy spy(&w, &ToothSelectionWidget::toothClicked);
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, point(21));
        // The second press leaves the list as it is but must still be signalled, so the signal
        // reports a press and not a change of the selection.
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, point(21));
        QCOMPARE(w.getSelectedTeeth(), ints({21}));
        QCOMPARE(spy.count(), 2);
    }

    void ignoredPresses_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("region");
        for (int mode : {0, 1, 2}) {
            // The eighth tooth of each quadrant is on the click map but cannot be selected; 0 and
            // 255 are not teeth at all. Three modes times six regions give 18 rows.
            for (int region : {18, 28, 38, 48, 0, 255})
                QTest::newRow(qPrintable(QString("mode %1 region %2").arg(mode).arg(region))) << mode << region;
        }
    }
    void ignoredPresses()
    {
        QFETCH(int, mode);
        QFETCH(int, region);
        ToothSelectionWidget w(uchar(mode), 600, 220, false, false, nullptr);
        // Starting from a non-empty list makes a wrongly accepted press visible in each mode,
        // whether it would replace, clear or append.
        w.setSelectedTeeth({11});
        QSignalSpy spy(&w, &ToothSelectionWidget::toothClicked);
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, point(region));
        QCOMPARE(w.getSelectedTeeth(), ints({11}));
        QCOMPARE(spy.count(), 0);
    }

    void disabledClicks()
    {
        ToothSelectionWidget w(1, 600, 220, false, false, nullptr);
        w.disableClick(true);
        QSignalSpy spy(&w, &ToothSelectionWidget::toothClicked);
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, point(13));
        QVERIFY(w.getSelectedTeeth().isEmpty());
        QCOMPARE(spy.count(), 0);
        // Enabling clicks again and pressing the same point shows that the earlier press was
        // dropped because of the switch, not because of its position, and that it was not kept for
        // later.
        w.disableClick(false);
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, point(13));
        QCOMPARE(w.getSelectedTeeth(), ints({13}));
        QCOMPARE(spy.count(), 1);
    }

    void setSelectedTeethKeepsSelectableOnly()
    {
        ToothSelectionWidget w(1, 600, 220, false, false, nullptr);
        QSignalSpy spy(&w, &ToothSelectionWidget::toothClicked);
        // Unselectable numbers are dropped one by one while the order and the duplicate 11 are
        // kept. Setting the list from code emits no signal.
        w.setSelectedTeeth({11, 18, 52, 21, 0, 47, 11});
        QCOMPARE(w.getSelectedTeeth(), ints({11, 21, 47, 11}));
        QCOMPARE(spy.count(), 0);
        QVERIFY(ToothSelectionWidget::checkTooth(17));
        // Selectable numbers have a quadrant from 1 to 4 and a position from 1 to 7, so 17 passes
        // while 18, 10 and 51 fail.
        QVERIFY(!ToothSelectionWidget::checkTooth(18));
        QVERIFY(!ToothSelectionWidget::checkTooth(10));
        QVERIFY(!ToothSelectionWidget::checkTooth(51));
        QVERIFY(!ToothSelectionWidget::checkTooth(-11));
    }

    // Each selected tooth is painted from its overlay picture; the others keep the arch.
    void overlays_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("us");
        QTest::addColumn<bool>("printer");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("firstOverlay");
        QTest::addColumn<QString>("laterOverlay");
        QTest::newRow("mode 1") << 1 << false << false << "arcadeBase.png"
                                << "arcadeProdFirst.png"
                                << "arcadeProdOpt.png";
        QTest::newRow("mode 1 US") << 1 << true << false << "arcadeBaseUS.png"
                                   << "arcadeProdFirstUS.png"
                                   << "arcadeProdOptUS.png";
        QTest::newRow("mode 1 printer") << 1 << false << true << "arcadeBasePrinter.png"
                                        << "arcadeProdFirstPrinter.png"
                                        << "arcadeProdOptPrinter.png";
        QTest::newRow("mode 1 printer US") << 1 << true << true << "arcadeBasePrinterUS.png"
                                           << "arcadeProdFirstPrinterUS.png"
                                           << "arcadeProdOptPrinterUS.png";
        // Modes 0 and 2 make no difference between the first tooth and the later ones, hence the
        // same overlay twice. The reference overlays are also the same with the printer switch on,
        // where only the arch changes.
        QTest::newRow("mode 0") << 0 << false << false << "arcadeBase.png"
                                << "arcadeRef.png"
                                << "arcadeRef.png";
        QTest::newRow("mode 2 US printer") << 2 << true << true << "arcadeBasePrinterUS.png"
                                           << "arcadeRefUS.png"
                                           << "arcadeRefUS.png";
    }
    void overlays()
    {
        QFETCH(int, mode);
        QFETCH(bool, us);
        QFETCH(bool, printer);
        QFETCH(QString, base);
        QFETCH(QString, firstOverlay);
        QFETCH(QString, laterOverlay);

        ToothSelectionWidget w(uchar(mode), 600, 220, us, printer, nullptr);
        // 18 and 52 are dropped, which leaves 11 as the first tooth and 21 as a later one. No
        // press is needed, because setting the list already redraws the arch.
        w.setSelectedTeeth({11, 18, 52, 21});
        QCOMPARE(w.getSelectedTeeth(), ints({11, 21}));
        // All four pictures are brought to one pixel format, so that equal colours give equal QRgb
        // values.
        const QImage shown = w.pixmap()->toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage baseImg = QImage(kArcade + base).convertToFormat(QImage::Format_ARGB32);
        const QImage first = QImage(kArcade + firstOverlay).convertToFormat(QImage::Format_ARGB32);
        const QImage later = QImage(kArcade + laterOverlay).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown.size(), QSize(600, 220));

        // Every pixel of tooth 11 comes from the first overlay, of 21 from the later one, and
        // everything else (18 included) from the arch.
        int differs11 = 0, differs21 = 0;
        for (int y = 0; y < 220; ++y)
            for (int x = 0; x < 600; ++x) {
                const int t = qRed(m_map.pixel(x, y));
                const QRgb want = t == 11 ? first.pixel(x, y) : t == 21 ? later.pixel(x, y) : baseImg.pixel(x, y);
                if (shown.pixel(x, y) != want)
                    QFAIL(qPrintable(QString("pixel %1,%2 (tooth %3)").arg(x).arg(y).arg(t)));
                // Counts the pixels where overlay and arch differ. Without a minimum, the
                // comparison above would also pass if the overlay pictures were copies of the arch
                // and nothing were painted.
                differs11 += t == 11 && first.pixel(x, y) != baseImg.pixel(x, y);
                differs21 += t == 21 && later.pixel(x, y) != baseImg.pixel(x, y);
            }
        // The overlays really change the teeth they paint.
        QVERIFY(differs11 > 100);
        QVERIFY(differs21 > 100);
        // Only mode 1 marks its first tooth differently; the other rows name one picture for both
        // overlays, where this check would fail.
        if (mode == 1)
            QVERIFY(first.pixel(point(11)) != later.pixel(point(11)));
    }

    void resizeKeepsAspectRatio_data()
    {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("expected");
        // The picture is 600 wide and 220 high, so a width of 300 gives 300 * 220 / 600 = 110.
        QTest::newRow("square box") << QSize(300, 300) << QSize(300, 110);
        // 427 * 220 / 600 is 156.57 and is cut down to 156. In the next row the height is the
        // limit: 220 allows a width of 600, although the box offers 1200.
        QTest::newRow("case window") << QSize(427, 175) << QSize(427, 156);
        QTest::newRow("wide box") << QSize(1200, 220) << QSize(600, 220);
    }
    void resizeKeepsAspectRatio()
    {
        QFETCH(QSize, box);
        QFETCH(QSize, expected);
        ToothSelectionWidget w(1, 534, 219, false, false, nullptr);
        // The selection is set before the resize to show that fitting the arch again does not lose
        // it.
        w.setSelectedTeeth({12, 22});
        w.resize(box.width(), box.height());
        QCOMPARE(w.minimumSize(), expected);
        QCOMPARE(w.maximumSize(), expected);
        QCOMPARE(w.pixmap()->size(), expected);
        QCOMPARE(w.getSelectedTeeth(), ints({12, 22}));

        // Presses are read on the refitted click map.
        const QPoint p = point(25);
        // Moves the stored point from the 600 x 220 map to the new size. Integer division can
        // shift it by a pixel, which the 7 x 7 margin around the point absorbs even at half size.
        const QPoint scaled(p.x() * expected.width() / 600, p.y() * expected.height() / 220);
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, scaled);
        QCOMPARE(w.getSelectedTeeth(), ints({12, 22, 25}));
    }

    void universalNumbers_data()
    {
        QTest::addColumn<int>("fdi");
        QTest::addColumn<int>("universal");
        // Universal runs over the upper jaw from the patient's right to left, then over the
        // lower jaw from left to right.
        for (int i = 0; i < 8; ++i) {
            // Each line covers one quadrant. With i = 0 the pairs are 18 to 1, 21 to 9, 38 to 17
            // and 41 to 25; with i = 7 they are 11 to 8, 28 to 16, 31 to 24 and 48 to 32. The
            // upper left and lower right count upwards with i, the other two downwards.
            QTest::newRow(qPrintable(QString::number(18 - i))) << 18 - i << 1 + i;
            QTest::newRow(qPrintable(QString::number(21 + i))) << 21 + i << 9 + i;
            QTest::newRow(qPrintable(QString::number(38 - i))) << 38 - i << 17 + i;
            QTest::newRow(qPrintable(QString::number(41 + i))) << 41 + i << 25 + i;
        }
        // Numbers that are not one of the 32 teeth give 0, which is no universal number. The list
        // takes the gaps on both sides of the position digit, higher quadrants, a negative value
        // and one with too many digits.
        for (int other : {0, 10, 19, 20, 39, 49, 51, 55, 85, -11, 1100})
            QTest::newRow(qPrintable(QString("other %1").arg(other))) << other << 0;
    }
    void universalNumbers()
    {
        QFETCH(int, fdi);
        QFETCH(int, universal);
        QCOMPARE(TovikGUI_Tools::toothNumberToUSNumber(fdi), universal);
    }
};

QTEST_MAIN(TestToothSelectionWidget)
#include "tst_toothselectionwidget.moc"
