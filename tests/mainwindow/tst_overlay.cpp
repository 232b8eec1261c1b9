// The progress overlay and the enabling of the main window.
#include "windowworld.h"

#include <QProgressBar>
#include <QtTest>

// All tests share one open window. reset() brings it back to idle, enabled and at its form size
// before each of them, so a test that fails halfway does not leave the next one a busy window.
class TestOverlay : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbFixture> m_fx;
    // Built from a reference to the fixture, and declared after it so that it is destroyed first.
    std::unique_ptr<WindowWorld> m_world;
    Hueward* w = nullptr;

    void reset()
    {
        while (w->isLoading)
            w->loadingStop();
        // Override cursors form a stack and each restore removes one, so the loop runs until none
        // is left.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        w->setUiActive();
        w->resize(1050, 600);
        QApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<DbFixture>();
        QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
        m_world = std::make_unique<WindowWorld>(*m_fx);
        QVERIFY2(m_world->open(false, {{"Martin", "Paul", "Dr."}}), qPrintable(m_world->why()));
        w = m_world->window;
    }

    void cleanupTestCase() { m_world.reset(); }

    void init() { reset(); }

    void placement_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("expected");
        // The rectangles fit a bar a third of the window wide and a twentieth high, centred with
        // integer division: for 600 x 460 the height is 23 and the top is 460 / 2 - 23 / 2 = 230 -
        // 11 = 219.
        QTest::newRow("form size") << QSize(1050, 600) << QRect(350, 285, 350, 30);
        QTest::newRow("smallest") << QSize(600, 460) << QRect(200, 219, 200, 23);
        QTest::newRow("odd sizes") << QSize(1001, 799) << QRect(334, 380, 333, 39);
        QTest::newRow("wide") << QSize(1920, 1080) << QRect(640, 513, 640, 54);
    }

    void placement()
    {
        QFETCH(QSize, window);
        QFETCH(QRect, expected);
        QCOMPARE(Hueward::overlayGeometry(window), expected);
        // The window itself keeps the bar there when it is resized while busy; the bar is
        // never narrower than 300 pixels.
        w->loadingStart();
        w->resize(window);
        // A window may get its new size only after events have run, hence the retry before the bar
        // is measured.
        QTRY_COMPARE(w->size(), window);
        QCOMPARE(w->loadingBar->pos(), expected.topLeft());
        QCOMPARE(w->loadingBar->height(), expected.height());
        // At 600 pixels the computed width is 200, so the bar is widened to 300 while its left
        // edge stays at 200.
        QCOMPARE(w->loadingBar->width(), qMax(300, expected.width()));
        w->loadingStop();
    }

    void values_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("useSet");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("expected");
        // A step that would pass 100 is refused and the value stays: 90 + 15 leaves 90, while 90 +
        // 10 reaches 100. From 100 counting starts over, so adding 5 gives 5 and setting 40 gives
        // 40.
        QTest::newRow("inc from 0") << 0 << false << 5 << 5;
        QTest::newRow("inc to exactly 100") << 90 << false << 10 << 100;
        QTest::newRow("inc past 100 is refused") << 90 << false << 15 << 90;
        QTest::newRow("inc wraps from 100") << 100 << false << 5 << 5;
        QTest::newRow("set") << 30 << true << 70 << 70;
        QTest::newRow("set past 100 is refused") << 30 << true << 101 << 30;
        QTest::newRow("set wraps from 100") << 100 << true << 40 << 40;
    }

    void values()
    {
        QFETCH(int, start);
        QFETCH(bool, useSet);
        QFETCH(int, step);
        QFETCH(int, expected);
        w->loadingStart();
        // Every start of an idle overlay begins at 0, which lets loadingSet reach any starting
        // value up to 100.
        QCOMPARE(w->loadingBar->value(), 0);
        w->loadingSet(start);
        QCOMPARE(w->loadingBar->value(), start);
        if (useSet)
            w->loadingSet(step);
        else
            w->loadingInc(step);
        QCOMPARE(w->loadingBar->value(), expected);
        w->loadingStop();
    }

    void idleIgnoresSteps()
    {
        const int before = w->loadingBar->value();
        int paints = 0;
        // Counts paint events on their way to the window and returns false, so they are still
        // delivered. No event loop runs while it is installed, so only a repaint made inside the
        // two calls can count.
        struct Counter : QObject
        {
            int* n;
            explicit Counter(int* c) : n(c) {}
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    ++*n;
                return false;
            }
        } counter(&paints);
        w->installEventFilter(&counter);
        w->loadingInc(10);
        w->loadingSet(50);
        w->removeEventFilter(&counter);
        QCOMPARE(w->loadingBar->value(), before);
        QCOMPARE(paints, 0);
        QVERIFY(w->loadingBar->isHidden());
        QVERIFY(!w->isLoading);
    }

    // Starts do not nest: a second one changes nothing and a single stop ends the busy state. A
    // wait cursor pushed twice would still be there after that stop.
    void startTwiceStopOnce()
    {
        w->loadingStart();
        w->loadingSet(40);
        w->loadingStart(); // neither moves nor resets
        QCOMPARE(w->loadingBar->value(), 40);
        QVERIFY(w->loadingBar->isVisible());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        w->loadingStop();
        QVERIFY(w->loadingBar->isHidden());
        QVERIFY(!w->isLoading);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        w->loadingStop(); // idle: harmless
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void textFormat()
    {
        w->loadingStart();
        w->loadingText(QStringLiteral("Fermeture en cours. Patientez..."));
        QCOMPARE(w->loadingBar->format(), QString("Fermeture en cours. Patientez..."));
        QCOMPARE(w->loadingBar->text(), QString("Fermeture en cours. Patientez..."));
        w->loadingStop();
        w->loadingStart();
        // The text of the previous run must not show up in the next one.
        QCOMPARE(w->loadingBar->format(), QString());
        QCOMPARE(w->loadingBar->alignment(), Qt::AlignCenter);
        w->loadingStop();
    }

    // A window that is disabled or busy refuses to close (the close would end the process).
    void closeRefused_data()
    {
        QTest::addColumn<bool>("disabled");
        QTest::newRow("disabled by a device link") << true;
        QTest::newRow("overlay busy") << false;
    }

    void closeRefused()
    {
        QFETCH(bool, disabled);
        if (disabled)
            w->setUiInactive();
        else
            w->loadingStart();
        QVERIFY(!w->isEnabled() || w->isLoading);
        // Reads as an implication: if the row disabled the window, its head widget must be
        // disabled as well. The busy row passes without it.
        QVERIFY(!w->ui->headWidget->isEnabled() || !disabled);
        // close() returns false when the window's close event is refused.
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        reset();
        QVERIFY(w->isEnabled());
    }
};

QTEST_MAIN(TestOverlay)
#include "tst_overlay.moc"
