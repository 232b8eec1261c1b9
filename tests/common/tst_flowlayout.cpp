/*
 * Checks where a wrapping layout puts its items, what sizes it reports, who owns the items and
 * where its spacing comes from. Most tests fill a layout with fixed-size fake items, call
 * setGeometry directly and read back the rectangle each item was given. Tests that involve widget
 * tiles or style lookups use real widgets, with a proxy style that returns chosen spacing numbers.
 * The widget tests that show a window depend on it being shown before positions are compared.
 */
#include "flowlayout.h"

#include <QProxyStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

namespace {
// A layout item of fixed sizes that remembers where it was put.
class Item : public QLayoutItem
{
public:
    // The flag behind deleted must outlive the item, because the destructor writes to it.
    Item(QSize hint, QSize minimum = QSize(0, 0), bool* deleted = nullptr)
        : m_hint(hint)
        , m_min(minimum)
        , m_deleted(deleted)
    {}
    ~Item() override
    {
        if (m_deleted)
            *m_deleted = true;
    }
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSize() const override { return m_min; }
    QSize maximumSize() const override { return QSize(10000, 10000); }
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& r) override { m_geom = r; }
    QRect geometry() const override { return m_geom; }
    bool isEmpty() const override { return false; }

private:
    QSize m_hint, m_min;
    QRect m_geom;
    bool* m_deleted;
};

// Spacing metrics of our choice; -1 asks the layout to use layoutSpacing().
class SpacingStyle : public QProxyStyle
{
public:
    // QProxyStyle takes ownership of the Fusion style passed to it.
    SpacingStyle(int metricH, int metricV) : QProxyStyle(QStyleFactory::create("Fusion")), m_h(metricH), m_v(metricV) {}
    int pixelMetric(PixelMetric m, const QStyleOption* o = nullptr, const QWidget* w = nullptr) const override
    {
        if (m == PM_LayoutHorizontalSpacing)
            return m_h;
        if (m == PM_LayoutVerticalSpacing)
            return m_v;
        return QProxyStyle::pixelMetric(m, o, w);
    }
    int layoutSpacing(QSizePolicy::ControlType c1, QSizePolicy::ControlType c2, Qt::Orientation o,
                      const QStyleOption* = nullptr, const QWidget* = nullptr) const override
    {
        // The two directions differ so that swapped axes show up in the positions, and 99 makes a
        // query for another pair of control types just as visible.
        if (c1 == QSizePolicy::PushButton && c2 == QSizePolicy::PushButton)
            return o == Qt::Horizontal ? 7 : 5;
        return 99;
    }

private:
    int m_h, m_v;
};

// The index must be valid: the item is dereferenced without a null check.
QRect geom(FlowLayout& l, int i)
{
    return l.itemAt(i)->geometry();
}
} // namespace

class TestFlowLayout : public QObject
{
    Q_OBJECT
private slots:
    // Margin 5, spacings 4 and 3; items 30 wide. The right coordinate is left + width - 1 and
    // an item wraps when x + its width passes it.
    void wrapping_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QPoint>("third");
        QTest::addColumn<int>("height");
        // Third item at x = 5 + 34 + 34 = 73, ends at x + width = 103.
        QTest::newRow("right coordinate 103: fits") << 109 << QPoint(73, 5) << 30;
        // The contents start at 5 and are 98 wide, so the right coordinate is 102 and 103 passes
        // it. The second row starts at 5 + 20 + 3 = 28, and the height is 28 + 10 + 5 = 43.
        QTest::newRow("right coordinate 102: wraps") << 108 << QPoint(5, 28) << 43;
        // Rows start at 5, 28 and 28 + 10 + 3 = 41; the last one ends at 51, and the bottom margin
        // makes 56.
        QTest::newRow("narrow: one per row") << 40 << QPoint(5, 41) << 56;
    }
    void wrapping()
    {
        QFETCH(int, width);
        QFETCH(QPoint, third);
        QFETCH(int, height);
        FlowLayout l(nullptr, 5, 4, 3);
        l.addItem(new Item(QSize(30, 20)));
        l.addItem(new Item(QSize(30, 10)));
        l.addItem(new Item(QSize(30, 10)));
        l.setGeometry(QRect(0, 0, width, 200));
        QCOMPARE(geom(l, 0), QRect(5, 5, 30, 20));
        QCOMPARE(geom(l, 2).topLeft(), third);
        QCOMPARE(geom(l, 2).size(), QSize(30, 10));
        // The height computed for a width has to agree with the rows setGeometry just produced;
        // the rectangle's own height of 200 plays no part.
        QCOMPARE(l.heightForWidth(width), height);
        QVERIFY(l.hasHeightForWidth());
    }

    void rowStartsBelowTallestItem()
    {
        FlowLayout l(nullptr, 0, 2, 6);
        l.addItem(new Item(QSize(40, 10)));
        l.addItem(new Item(QSize(40, 25)));
        l.addItem(new Item(QSize(40, 10)));
        // The right coordinate is 100 + 90 - 1 = 189. The second item ends at 142 + 40 = 182 and
        // fits; the third would start at 184 and end at 224, so it wraps.
        l.setGeometry(QRect(100, 50, 90, 300)); // rect away from the origin
        QCOMPARE(geom(l, 0), QRect(100, 50, 40, 10));
        QCOMPARE(geom(l, 1), QRect(142, 50, 40, 25));
        QCOMPARE(geom(l, 2), QRect(100, 50 + 25 + 6, 40, 10));
        // Only the width is passed in, so the offset of 50 must not appear in the height.
        QCOMPARE(l.heightForWidth(90), 25 + 6 + 10);
    }

    void wideItemStandsAlone()
    {
        FlowLayout l(nullptr, 0, 0, 0);
        l.addItem(new Item(QSize(500, 10)));
        l.addItem(new Item(QSize(20, 10)));
        l.setGeometry(QRect(0, 0, 100, 100));
        QCOMPARE(geom(l, 0), QRect(0, 0, 500, 10)); // not shrunk, not wrapped
        // After the wide item the next one would start at x = 500, far past 99, so it moves below
        // it.
        QCOMPARE(geom(l, 1), QRect(0, 10, 20, 10));
    }

    void emptyLayout()
    {
        FlowLayout l(nullptr, 6, 0, 0);
        QCOMPARE(l.count(), 0);
        // With no items only the top and bottom margins remain, 6 + 6.
        QCOMPARE(l.heightForWidth(100), 12);
        QCOMPARE(l.minimumSize(), QSize(11, 11));
        QCOMPARE(l.sizeHint(), l.minimumSize());
        QCOMPARE(l.expandingDirections(), Qt::Orientations());
    }

    void minimumSize()
    {
        FlowLayout l(nullptr, 5, 0, 0);
        l.addItem(new Item(QSize(50, 50), QSize(10, 40)));
        l.addItem(new Item(QSize(50, 50), QSize(30, 5)));
        // Width and height come from different items: the largest minimums are 30 and 40, and a
        // margin of 5 on each side gives 40 x 50. The hints of 50 x 50 do not count.
        QCOMPARE(l.minimumSize(), QSize(40, 50));
        l.setContentsMargins(1, 2, 3, 4); // no uniform margin: -1 each side
        QCOMPARE(l.minimumSize(), QSize(28, 38));
    }

    void itemsAreOwned()
    {
        bool aDeleted = false, bDeleted = false;
        Item* b = new Item(QSize(1, 1), QSize(), &bDeleted);
        {
            // The inner block ends the layout's life before the flags are read.
            FlowLayout l(nullptr, 0, 0, 0);
            l.addItem(new Item(QSize(1, 1), QSize(), &aDeleted));
            l.addItem(b);
            // Indexes outside 0 to 1 give null, and the count checked below shows that such takeAt
            // calls remove nothing.
            QVERIFY(!l.itemAt(-1));
            QVERIFY(!l.itemAt(2));
            QVERIFY(!l.takeAt(2));
            QVERIFY(!l.takeAt(-1));
            QCOMPARE(l.takeAt(1), static_cast<QLayoutItem*>(b));
            QCOMPARE(l.count(), 1);
        }
        QVERIFY(aDeleted);
        QVERIFY(!bDeleted); // taken out: the caller owns it
        delete b;
    }

    void takenWidgetLeavesNoGap()
    {
        QWidget w;
        auto* l = new FlowLayout(&w, 0, 4, 4);
        QList<QWidget*> tiles;
        for (int i = 0; i < 3; ++i) {
            auto* tile = new QWidget;
            tile->setFixedSize(50, 30);
            l->addWidget(tile);
            tiles << tile;
        }
        w.resize(400, 100);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Placement may need the event loop, hence the retrying compare; x is one tile plus the
        // spacing, 50 + 4.
        QTRY_COMPARE(tiles[1]->geometry(), QRect(54, 0, 50, 30));
        // As the case list removes a tile: the item out first, then the widget and the item.
        QLayoutItem* item = l->takeAt(0);
        // The widget has to be fetched while its item still exists. From here on tiles[0] dangles,
        // so only the other two are read.
        delete item->widget();
        delete item;
        QTRY_COMPARE(tiles[1]->geometry(), QRect(0, 0, 50, 30));
        // No retry is needed, since the pass that moved the second tile also placed this one.
        QCOMPARE(tiles[2]->geometry(), QRect(54, 0, 50, 30));
    }

    void spacingFromParent()
    {
        // No parent: the style cannot be asked.
        FlowLayout orphan(nullptr);
        QCOMPARE(orphan.horizontalSpacing(), -1);
        QCOMPARE(orphan.verticalSpacing(), -1);

        // Parent widget: its style's metrics for it.
        SpacingStyle style(11, 13);
        // setStyle does not take ownership; the style is declared before the widgets that use it
        // and so outlives them.
        QWidget w;
        w.setStyle(&style);
        auto* l = new FlowLayout(&w, 0);
        QCOMPARE(l->horizontalSpacing(), 11);
        QCOMPARE(l->verticalSpacing(), 13);
        l->addItem(new Item(QSize(30, 10)));
        l->addItem(new Item(QSize(30, 10)));
        l->setGeometry(QRect(0, 0, 200, 100));
        // 30 + 11: the style's metric really reaches the placement, not just the getter.
        QCOMPARE(geom(*l, 1).topLeft(), QPoint(41, 0));

        // Parent layout: its spacing.
        QWidget holder;
        auto* box = new QVBoxLayout(&holder);
        box->setSpacing(9);
        // Built without a parent because addLayout makes the box its parent and owner.
        auto* inner = new FlowLayout(nullptr);
        box->addLayout(inner);
        QCOMPARE(inner->horizontalSpacing(), 9);
        QCOMPARE(inner->verticalSpacing(), 9);

        // Stored spacings win.
        QWidget other;
        other.setStyle(&style);
        // Zero is a stored spacing like any other, so it must win over the style's 11.
        auto* fixed = new FlowLayout(&other, 0, 0, 2);
        QCOMPARE(fixed->horizontalSpacing(), 0);
        QCOMPARE(fixed->verticalSpacing(), 2);
    }

    // When the metric says -1, the spacing between two push buttons in the item's style.
    void spacingFallsBackToPushButtonSpacing()
    {
        SpacingStyle style(-1, -1);
        QWidget w;
        w.setStyle(&style);
        auto* l = new FlowLayout(&w, 0);
        QList<QWidget*> buttons;
        for (int i = 0; i < 3; ++i) {
            auto* b = new QWidget(&w);
            // A style set on a widget does not pass to its children, so each child gets it
            // explicitly. These are plain widgets, so a spacing of 7 shows that the push button
            // pair was asked for.
            b->setStyle(&style);
            b->setFixedSize(40, 20);
            l->addWidget(b);
            buttons << b;
        }
        // Items of hidden widgets report an empty size, so the window is shown before the layout
        // is given its geometry.
        w.show();
        l->setGeometry(QRect(0, 0, 100, 100));
        QCOMPARE(buttons[0]->geometry(), QRect(0, 0, 40, 20));
        QCOMPARE(buttons[1]->geometry(), QRect(47, 0, 40, 20));
        // The third would start at 94 and end at 134, past 99, so it drops to y = 20 + 5.
        QCOMPARE(buttons[2]->geometry(), QRect(0, 25, 40, 20));
        QCOMPARE(l->heightForWidth(100), 45);

        // An item without a widget asks the parent's style.
        l->addItem(new Item(QSize(10, 10)));
        l->setGeometry(QRect(0, 0, 100, 100));
        // It follows the third button on the second row: x = 40 + 7, y = 25.
        QCOMPARE(geom(*l, 3).topLeft(), QPoint(47, 25));
    }
};

// Widgets and styles need a QApplication, which the guiless variant does not create.
QTEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
