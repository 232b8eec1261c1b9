/*
 * Checks a text widget that scrolls its text when it is too wide: when it starts and stops, where
 * it stands after a number of ticks, and what it paints. Most tests call the tick slot themselves
 * and run no event loop, so the widget's own timer adds no steps and positions are exact;
 * realTimerRestsThenMoves covers the timer. A position starts at -64 and grows by 2 a tick, the
 * negative part being a rest before the movement. Painting is judged by the alpha of a rendered
 * transparent picture.
 */
#include "scrolltext.h"

#include <QTimer>
#include <QtTest>

class TestScrollText : public QObject
{
    Q_OBJECT
private:
    // The slot is called by name, and the call fails if the widget has no such slot. A failed
    // QVERIFY leaves this helper but not the test that called it.
    static void tick(ScrollText& st, int n = 1)
    {
        for (int i = 0; i < n; ++i)
            QVERIFY(QMetaObject::invokeMethod(&st, "timer_timeout"));
    }
    static QTimer* tickTimer(ScrollText& st) { return st.findChild<QTimer*>("tickTimer"); }
    // What the widget itself paints, on a transparent picture.
    static QImage paintOf(ScrollText& st)
    {
        QImage img(st.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // With no render flags, the window background and child widgets are left out, so any alpha
        // above 0 was painted by the widget itself.
        st.render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
        return img;
    }
    // Scans column by column, so the result is the leftmost painted column, or -1 for an empty
    // picture.
    static int firstInkColumn(const QImage& img)
    {
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                if (qAlpha(img.pixel(x, y)) > 0)
                    return x;
        return -1;
    }
    static int firstInkRow(const QImage& img)
    {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 0)
                    return y;
        return -1;
    }
    // Takes the strongest pixel, so rows that the glyph leaves empty do not lower the value.
    static int columnAlpha(const QImage& img, int x)
    {
        int a = 0;
        for (int y = 0; y < img.height(); ++y)
            a = qMax(a, qAlpha(img.pixel(x, y)));
        return a;
    }

private slots:
    void construction()
    {
        ScrollText st;
        QCOMPARE(st.separator(), QStringLiteral("   ---   "));
        QCOMPARE(st.height(), st.fontMetrics().height());
        QCOMPARE(st.minimumHeight(), st.maximumHeight());
        QCOMPARE(st.leftMargin(), st.height() / 3);
        QCOMPARE(tickTimer(st)->interval(), 50);
        st.setProperty("text", "abc");
        QCOMPARE(st.property("text").toString(), QStringLiteral("abc"));
    }

    // Scrolls exactly when the text is wider than the widget less the left margin.
    void scrollsOnlyWhenTooWide()
    {
        ScrollText st;
        const QString text = "Mise à jour des teintiers disponible";
        st.setText(text);
        const int w = st.fontMetrics().horizontalAdvance(text);
        // Exactly wide enough, which still counts as fitting; one pixel less, below, starts the
        // scrolling.
        st.resize(w + st.leftMargin(), st.height());
        // A hidden widget receives its resize event when it is shown. From here on a resize takes
        // effect at once.
        st.show();
        QVERIFY(!st.isScrolling());
        QVERIFY(!tickTimer(st)->isActive());

        st.resize(w + st.leftMargin() - 1, st.height());
        QVERIFY(st.isScrolling());
        QCOMPARE(st.scrollPosition(), -64);
        QVERIFY(tickTimer(st)->isActive());

        st.resize(w + st.leftMargin() + 20, st.height());
        QVERIFY(!st.isScrolling());
        QVERIFY(!tickTimer(st)->isActive());
    }

    void restThenSteps()
    {
        ScrollText st;
        st.resize(80, st.height());
        st.show();
        const QString text = "Le transfert de la fiche a échoué";
        st.setText(text);
        QVERIFY(st.isScrolling());
        // One period of the movement: the text with its separator, after which the picture
        // repeats.
        const int prepared = st.fontMetrics().horizontalAdvance(text + st.separator());
        QVERIFY(prepared > 64);
        // -64 + 31 x 2 = -2, the last tick of the rest.
        tick(st, 31);
        QCOMPARE(st.scrollPosition(), -2);
        tick(st);
        QCOMPARE(st.scrollPosition(), 0); // 32 ticks = 1.6 s of rest
        tick(st);
        QCOMPARE(st.scrollPosition(), 2);
        // After a whole prepared width it wraps to the start, without another rest.
        int guard = 0;
        // Stops at the last position before the wrap. The guard ends the loop if the position ever
        // ceases to advance.
        while (st.scrollPosition() + 2 < prepared && guard++ < 10000)
            tick(st);
        const int before = st.scrollPosition();
        tick(st);
        // The overshoot is carried over instead of returning to 0: with a period of 301, position
        // 300 goes to 302 - 301 = 1.
        QCOMPARE(st.scrollPosition(), before + 2 - prepared);
        tick(st);
        QCOMPARE(st.scrollPosition(), before + 4 - prepared);
    }

    void realTimerRestsThenMoves()
    {
        ScrollText st;
        st.resize(80, st.height());
        st.show();
        st.setText("Un texte bien trop long pour ce petit panneau");
        QTest::qWait(400); // at most 9 ticks of 50 ms: still resting
        QVERIFY(st.scrollPosition() < 0);
        QVERIFY(st.scrollPosition() > -64);
        QTRY_VERIFY_WITH_TIMEOUT(st.scrollPosition() > 0, 15000);
    }

    void newTextRestartsRest()
    {
        ScrollText st;
        st.resize(80, st.height());
        st.show();
        st.setText("Premier texte beaucoup trop long pour le panneau");
        tick(st, 40);
        // -64 + 40 x 2 = 16, well past the rest, so the return to -64 below is visible.
        QCOMPARE(st.scrollPosition(), 16);
        st.setText("Second texte beaucoup trop long pour le panneau");
        QCOMPARE(st.scrollPosition(), -64);
        tick(st, 40);
        // The separator is part of the scrolled text, so changing it starts the rest again too.
        st.setSeparator(" | ");
        QCOMPARE(st.scrollPosition(), -64);
    }

    void textDrawnAtMarginOrMoving()
    {
        ScrollText fits;
        fits.resize(400, fits.height());
        fits.setText("Wxyz");
        fits.show();
        const QImage still = paintOf(fits);
        const int x0 = firstInkColumn(still);
        const int y0 = firstInkRow(still);
        QVERIFY(x0 >= fits.leftMargin());
        // The glyph's own left bearing may shift the ink slightly, hence a few pixels of
        // tolerance.
        QVERIFY(x0 < fits.leftMargin() + 4);

        ScrollText st;
        st.resize(90, st.height());
        st.show();
        // Starts with the same letters as the still text, which makes x0 and y0 usable as
        // references.
        st.setText(QString("Wxyz ").repeated(20));
        QVERIFY(st.isScrolling());
        // Resting copies sit 2 px right of and below the still position.
        const QImage rest = paintOf(st);
        QCOMPARE(firstInkColumn(rest), x0 + 2);
        QCOMPARE(firstInkRow(rest), y0 + 2);
        // Position 0 is painted like the rest. After that the ink sits at x0 + 2 - position: x0 at
        // position 2, x0 - 2 at position 4.
        tick(st, 32);
        QCOMPARE(firstInkColumn(paintOf(st)), x0 + 2);
        tick(st);
        QCOMPARE(firstInkColumn(paintOf(st)), x0);
        tick(st);
        QCOMPARE(firstInkColumn(paintOf(st)), x0 - 2);
    }

    // Full blocks ink every column, so the painted alpha shows the edge mask.
    void fadedEdges_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("faded");
        QTest::newRow("64 px: no fade") << 64 << false;
        QTest::newRow("65 px: faded") << 65 << true;
        QTest::newRow("200 px: faded") << 200 << true;
    }
    void fadedEdges()
    {
        QFETCH(int, width);
        QFETCH(bool, faded);
        ScrollText st;
        st.resize(width, st.height());
        st.show();
        const QString block = QString(QChar(0x2588)).repeated(60);
        st.setSeparator(QString(QChar(0x2588)));
        st.setText(block);
        QVERIFY(st.isScrolling());
        tick(st, 40); // moving: both edges fade
        QImage img = paintOf(st);
        // The middle lies outside both fades. Full opacity there shows that the blocks cover
        // completely, so lower values at the edges come from the mask alone.
        const int mid = columnAlpha(img, width / 2);
        QCOMPARE(mid, 255);
        if (faded) {
            // The mask rises by 16 per column from the edge: 1 x 16 = 16 in the last column, 15 x
            // 16 = 240 in the fifteenth, and on the left 11 x 16 = 176 in column 10. The sixteenth
            // column is fully opaque.
            QVERIFY(qAbs(columnAlpha(img, width - 1) - 16) <= 2);
            QVERIFY(qAbs(columnAlpha(img, width - 15) - 240) <= 2);
            QVERIFY(qAbs(columnAlpha(img, 10) - 176) <= 2);
            QCOMPARE(columnAlpha(img, 15), 255);
        } else {
            QCOMPARE(columnAlpha(img, width - 1), 255);
            QCOMPARE(columnAlpha(img, 10), 255);
        }
    }

    void leftEdgeNotFadedWhileResting()
    {
        ScrollText st;
        st.resize(200, st.height());
        st.show();
        st.setSeparator(QString(QChar(0x2588)));
        st.setText(QString(QChar(0x2588)).repeated(60));
        // Resting: the right edge fades, the left one does not.
        QImage img = paintOf(st);
        // Column 14 would have alpha 15 x 16 = 240 under the full left fade, so 255 means no fade.
        QCOMPARE(columnAlpha(img, 14), 255);
        QVERIFY(columnAlpha(img, 199) < 30);
        tick(st, 28); // position -8: still no left fade
        QCOMPARE(columnAlpha(paintOf(st), 14), 255);
        tick(st, 2); // position -4: half way in
        const int half = columnAlpha(paintOf(st), 14);
        // The left fade comes in gradually at the end of the rest, so the value lies strictly
        // between none (255) and full (240).
        QVERIFY(half < 255 && half > 240);
    }

    void emptyTextInNarrowWidgetDoesNotDivideByZero()
    {
        ScrollText st;
        st.setSeparator(QString());
        st.setText(QString());
        st.resize(1, st.height());
        st.show();
        QVERIFY(st.isScrolling()); // 0 > 1 - margin
        // Text and separator are both empty, so the period is 0 and cannot serve as a divisor for
        // the wrap. The timer must be stopped after these ticks.
        tick(st, 3);
        QVERIFY(!tickTimer(st)->isActive());
        paintOf(st); // and painting ends
    }
};

QTEST_MAIN(TestScrollText)
#include "tst_scrolltext.moc"
