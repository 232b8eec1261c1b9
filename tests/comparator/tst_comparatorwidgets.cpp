/*
 * Checks three widgets without a database, by inspecting their child objects, scene items and
 * rendered pixels. The frame test looks up children by object name, the scale tests walk the
 * graphics scene, and the slider tests find the split by the colour change from a red left picture
 * to a blue right one. Golden pictures back up the geometry checks for the scales and the split.
 */
#include <comparatorlabsliders.h>
#include <goldenimage.h>
#include <imageslider.h>
#include <tovikgroupbox.h>

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QtTest>

// The comparator's small widgets, offscreen: the titled frame, the three difference scales and
// the two-picture slider.
class TestComparatorWidgets : public QObject
{
    Q_OBJECT
private slots:
    void groupBox();
    void sliderPointer_data();
    void sliderPointer();
    void sliderRedrawReplaces();
    void imageSplit();
    void imageMouse_data();
    void imageMouse();
    void imageSizeMismatch();
};

namespace {

// The picture's colour at a widget column, on its middle row away from the handle.
QRgb shownAt(const ImageSlider& s, int x)
{
    const QImage shown = s.pixmap(Qt::ReturnByValue).toImage();
    // Sampled a quarter of the way down, row 50 of 200, because the grey handle lies across the
    // middle.
    return shown.pixel(x, shown.height() / 4);
}

QImage filled(int w, int h, QColor c)
{
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(c);
    return i;
}

// Widget column of the split: the first column showing the right picture (blue).
int splitColumn(const ImageSlider& s)
{
    const QImage shown = s.pixmap(Qt::ReturnByValue).toImage();
    // Red has no blue part and the grey handle only 128, so the threshold of 200 is first passed
    // in the right picture. Gives -1 if no such column exists.
    for (int x = 0; x < shown.width(); ++x)
        if (qBlue(shown.pixel(x, shown.height() / 4)) > 200)
            return x;
    return -1;
}

} // namespace

void TestComparatorWidgets::groupBox()
{
    auto* layout = new QHBoxLayout();
    // Starts with margins other than 1, so the check below proves that the box sets them itself.
    layout->setContentsMargins(9, 9, 9, 9);
    TovikGroupBox box("Acquisition 1\nDate: 01/02/2024", layout);
    QWidget* content = box.findChild<QWidget*>("tgbContentWidget");
    QVERIFY(content);
    // The content widget takes over the layout passed in, and with it the ownership, so nothing
    // here deletes it.
    QCOMPARE(content->layout(), layout);
    QCOMPARE(layout->contentsMargins(), QMargins(1, 1, 1, 1));
    auto* title = box.findChild<QLabel*>("tgbTitleLabel");
    QVERIFY(title);
    QCOMPARE(title->text(), QString("Acquisition 1\nDate: 01/02/2024"));
    QVERIFY(box.findChild<QWidget*>("tgbTitleWidget"));
    QVERIFY(box.styleSheet().contains("#tgbTitleWidget {   background-color: rgb(107, 106, 106);"));
    QCOMPARE(box.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    auto* label = new QLabel("x");
    box.addWidget(label);
    // Adding reparents the label to the content widget, which then deletes it along with the box.
    QCOMPARE(label->parentWidget(), content);
    QCOMPARE(layout->indexOf(label), 0);
    QCOMPARE(label->styleSheet(), QString("background: transparent"));
    // A plain QLabel prefers its own width; the box makes it stretch sideways and leaves the
    // height policy alone.
    QCOMPARE(label->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(label->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
}

void TestComparatorWidgets::sliderPointer_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("x");
    QTest::addColumn<QString>("text");
    // The expected positions follow 3 pixels per unit, cut towards zero and limited to 75 either
    // side: 12.5 gives 37.5 and so 37, while 40 gives 120 and stops at 75. Only the pointer is
    // limited; the text keeps the real value.
    QTest::newRow("40 clamped to the end") << 40.0f << 75 << "40.0";
    QTest::newRow("-0.4") << -0.4f << -1 << "-0.4";
    QTest::newRow("0 on the zero mark") << 0.0f << 0 << "0.0";
    // Rounds to zero at one decimal and must not show as "-0.0".
    QTest::newRow("-0.04 reads as no difference") << -0.04f << 0 << "0.0";
    QTest::newRow("-30 clamped to the start") << -30.0f << -75 << "-30.0";
    QTest::newRow("12.5") << 12.5f << 37 << "12.5";
}

void TestComparatorWidgets::sliderPointer()
{
    QFETCH(float, value);
    QFETCH(int, x);
    QFETCH(QString, text);
    ComparatorLabSliders view;
    // The value on each row in turn, the others at 0.
    for (int row = 0; row < 3; ++row) {
        // The tested value moves down the rows while the others stay at 0. The same view is used
        // throughout, so items left from an earlier row would show up.
        const float v[3] = {row == 0 ? value : 0.0f, row == 1 ? value : 0.0f, row == 2 ? value : 0.0f};
        view.setValues("1", "2", v[0], v[1], v[2]);
        QCOMPARE(view.size(), QSize(240, 122));
        // The scene starts at -160, which puts x = 0 on the zero mark of the scales and leaves the
        // room on the left for the values.
        QCOMPARE(view.sceneRect(), QRectF(-160, 0, 240, 122));
        QCOMPARE(view.frameShape(), QFrame::NoFrame);
        // Rows lie 35 pixels apart: 31, 66 and 101.
        const int y0 = 31 + 35 * row;
        const char* names[3] = {"ΔL= ", "Δa= ", "Δb= "};
        QStringList texts;
        bool pointerFound = false, labelFound = false;
        for (QGraphicsItem* item : view.scene()->items()) {
            if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) {
                texts << t->toPlainText();
                // The second file's label occurs on all three rows, so the height picks out the
                // one under test.
                if (t->toPlainText() == "2" && int(t->pos().y()) == y0) {
                    labelFound = true;
                    QCOMPARE(t->pos().x(), x - t->boundingRect().width() / 2);
                    QCOMPARE(t->defaultTextColor(), QColor(Qt::white));
                }
            } else if (auto* p = dynamic_cast<QGraphicsPixmapItem*>(item)) {
                // The pointer picture sits one pixel higher than its label and is centred on the
                // same x.
                if (int(p->pos().y()) == y0 - 1) {
                    pointerFound = true;
                    QCOMPARE(int(p->pos().x()), x - p->pixmap().width() / 2);
                }
            }
        }
        // The position checks run only for items that match, so without these flags a missing
        // pointer or label would pass unnoticed.
        QVERIFY(pointerFound);
        QVERIFY(labelFound);
        QVERIFY2(texts.contains(QString::fromUtf8(names[row]) + text), qPrintable(texts.join("|")));
        QVERIFY(texts.contains("1"));
    }
}

void TestComparatorWidgets::sliderRedrawReplaces()
{
    ComparatorLabSliders view;
    // A fixed background keeps the grabbed picture independent of the desktop's theme.
    view.setStyleSheet("background: rgb(72, 72, 72)");
    view.setValues("1", "2", 40.0f, -0.4f, -30.0f);
    GOLDEN_COMPARE_WITH(view.grab().toImage(), "lab-sliders", (GoldenImage::Options{8, 40}));
    view.setValues("1", "2", 1.0f, 2.0f, 3.0f);
    // Counted after a redraw with other values, then again after the next: an equal count means
    // old items were removed, not drawn over.
    const int count = view.scene()->items().size();
    // The label changes from "2" to "3", so a leftover item would also appear in the list of
    // texts.
    view.setValues("1", "3", -4.0f, 5.0f, -6.0f);
    QCOMPARE(view.scene()->items().size(), count);
    QStringList texts;
    for (QGraphicsItem* item : view.scene()->items())
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(item))
            texts << t->toPlainText();
    // The order of the scene's items is not what is tested. Sorted, the list holds "1" once, "3"
    // once per row and the three values.
    texts.sort();
    QCOMPARE(texts, QStringList({"1", "3", "3", "3", "ΔL= -4.0", "Δa= 5.0", "Δb= -6.0"}));
    // The boxes behind the values and the three gradient scales.
    int boxes = 0, scales = 0;
    for (QGraphicsItem* item : view.scene()->items())
        if (auto* r = dynamic_cast<QGraphicsRectItem*>(item)) {
            // Told apart by their brush: solid grey for the boxes, which lie at depth -1 beneath
            // the text, and a gradient for the scales, 150 wide to match pointers running from -75
            // to 75.
            if (r->brush().color() == QColor(218, 218, 218)) {
                ++boxes;
                QCOMPARE(r->zValue(), -1.0);
            } else if (r->brush().gradient()) {
                ++scales;
                QCOMPARE(r->rect().width(), 150.0);
            }
        }
    QCOMPARE(boxes, 3);
    QCOMPARE(scales, 3);
}

void TestComparatorWidgets::imageSplit()
{
    ImageSlider s;
    s.setFixedSize(200, 200);
    s.setImages(filled(400, 400, Qt::red), filled(400, 400, Qt::blue));
    // The split starts at image column 200: widget column 100 once scaled into 200 x 200.
    QCOMPARE(s.pixmap(Qt::ReturnByValue).size(), QSize(200, 200));
    QVERIFY(qRed(shownAt(s, 90)) > 200);
    QVERIFY(qBlue(shownAt(s, 110)) > 200);
    // One column of tolerance for the blending at the edge when the picture is scaled down.
    QVERIFY(std::abs(splitColumn(s) - 100) <= 1);
    // The handle: a grey bar across the middle of the split.
    const QImage shown = s.pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(QColor(shown.pixel(100, 100)).red(), 128);
    GOLDEN_COMPARE_WITH(shown, "image-slider-split", (GoldenImage::Options{2, 0}));
}

void TestComparatorWidgets::imageMouse_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("moves");
    QTest::newRow("left button") << int(Qt::LeftButton) << 50 << true;
    QTest::newRow("right button") << int(Qt::RightButton) << 50 << false;
    // The left button has to be held alone; together with the right one it is ignored.
    QTest::newRow("both buttons") << int(Qt::LeftButton | Qt::RightButton) << 50 << false;
    // Positions at or past the left picture's width are ignored even inside the widget.
    QTest::newRow("at the picture's width") << int(Qt::LeftButton) << 100 << false;
    QTest::newRow("past it") << int(Qt::LeftButton) << 150 << false;
    QTest::newRow("just inside it") << int(Qt::LeftButton) << 99 << true;
}

void TestComparatorWidgets::imageMouse()
{
    QFETCH(int, buttons);
    QFETCH(int, x);
    QFETCH(bool, moves);
    // 100 x 100 pictures on a 300 x 300 slider: widget x maps to picture column x / 3.
    ImageSlider s;
    s.setFixedSize(300, 300);
    s.setImages(filled(100, 100, Qt::red), filled(100, 100, Qt::blue));
    const int before = splitColumn(s);
    // Three widget columns make one picture column, so the starting split at picture column 50
    // shows near 150, give or take one column. For x = 50 the nearest picture columns, 16 and 17,
    // begin at 48 and 51, both within the tolerance.
    QVERIFY(std::abs(before - 150) <= 3);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseMove}) {
        // As in real events, a move names no button of its own and carries the held ones only in
        // the button state. A press names the one that caused it, here the left if it is among
        // them.
        const Qt::MouseButton button = type == QEvent::MouseMove    ? Qt::NoButton
                                       : (buttons & Qt::LeftButton) ? Qt::LeftButton
                                                                    : Qt::RightButton;
        QMouseEvent e(type, QPointF(x, 40), button, Qt::MouseButtons(buttons), Qt::NoModifier);
        // Delivered at once rather than posted, so the new split can be read on the next line.
        QApplication::sendEvent(&s, &e);
        const int after = splitColumn(s);
        if (moves)
            QVERIFY2(std::abs(after - x) <= 3, qPrintable(QString::number(after)));
        else
            QCOMPARE(after, before);
    }
}

void TestComparatorWidgets::imageSizeMismatch()
{
    ImageSlider s;
    s.setFixedSize(200, 200);
    s.setImages(filled(400, 400, Qt::red), filled(400, 400, Qt::blue));
    // Green has neither red nor blue in it, so the colour checks below would fail if either
    // refused picture had been taken over.
    s.setImages(filled(400, 400, Qt::green), filled(300, 400, Qt::green));
    QCOMPARE(s.text(), QString("Error: image size differs from left to right or failed to load"));
    // The pictures of before are kept.
    s.mix(50);
    QVERIFY(qRed(shownAt(s, 20)) > 200);
    QVERIFY(qBlue(shownAt(s, 80)) > 200);
    // A failed load (a null picture) against a real one is refused as well.
    s.setImages(QImage(), filled(400, 400, Qt::green));
    QCOMPARE(s.text(), QString("Error: image size differs from left to right or failed to load"));
    // Two null pictures are accepted; nothing can be drawn from them.
    ImageSlider empty;
    empty.setFixedSize(200, 200);
    // Both sizes are equal, so there is no mismatch to report. The later mix() must cope with
    // having no pixels and leave the label without a pixmap.
    empty.setImages(QImage(), QImage());
    empty.mix(10);
    QVERIFY(empty.pixmap(Qt::ReturnByValue).isNull());
}

QTEST_MAIN(TestComparatorWidgets)
#include "tst_comparatorwidgets.moc"
