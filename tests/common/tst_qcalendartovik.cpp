/*
 * Checks how qCalendarTovik looks: its style, its French names and the grey cells of dates outside
 * the permitted range. Single cells are painted into a small image and judged by the colour of
 * their pixels, then a whole calendar is grabbed before and after a range is set. Calendar opens
 * up paintCell() for this purpose, and cell() and countColour() do the painting and the counting.
 */
#include "qcalendartovik.h"

#include <QPainter>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QtTest>

namespace {
// Lets the test paint single cells.
class Calendar : public qCalendarTovik
{
public:
    using qCalendarTovik::paintCell;
    Calendar() : qCalendarTovik(nullptr) {}
};

// The mask drops the alpha byte, so only red, green and blue decide whether two colours match.
int countColour(const QImage& img, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xffffff) == (colour & 0xffffff) ? 1 : 0;
    return n;
}

QImage cell(const Calendar& cal, const QDate& date)
{
    // The image is one pixel wider and higher than the rectangle passed on, because an outline
    // drawn with a one-pixel pen reaches x = 39 and y = 29 for a size of 39 x 29. The red fill
    // shows up wherever the cell leaves a pixel unpainted.
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    QPainter p(&img);
    cal.paintCell(&p, QRect(0, 0, 39, 29), date);
    return img;
}
} // namespace

class TestCalendar : public QObject
{
    Q_OBJECT
private slots:
    void look()
    {
        Calendar cal;
        QCOMPARE(cal.styleSheet().size(), 597);
        QVERIFY(cal.styleSheet().contains("QWidget#qt_calendar_navigationbar{ background-color: rgb(112,179,211);"));
        // QCalendarWidget shows Saturday and Sunday in red by default, so having the colour of
        // Monday proves that this was overridden.
        const QTextCharFormat monday = cal.weekdayTextFormat(Qt::Monday);
        QCOMPARE(cal.weekdayTextFormat(Qt::Saturday).foreground(), monday.foreground());
        QCOMPARE(cal.weekdayTextFormat(Qt::Sunday).foreground(), monday.foreground());
    }

    // The interface is French: so are the month and day names, on a system that speaks English.
    void frenchNames()
    {
        const QLocale system;
        // Set before the calendar is built, since a widget without a locale of its own takes the
        // default one.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Calendar cal;
        cal.setSelectedDate(QDate(2026, 12, 9));
        cal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cal));
        auto* month = cal.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        QVERIFY(month);
        QCOMPARE(month->text(), QStringLiteral("décembre"));
        auto* view = cal.findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(view);
        QStringList header;
        // Row 0 of the model holds the day names. They are collected from every column because
        // their position depends on the first day of the week.
        for (int column = 0; column < view->model()->columnCount(); ++column)
            header << view->model()->index(0, column).data().toString();
        QVERIFY2(header.contains(QStringLiteral("lun.")) && header.contains(QStringLiteral("dim.")),
                 qPrintable(header.join(' ')));
        QLocale::setDefault(system);
    }

    void cells_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("greyed");
        QTest::newRow("day before the minimum") << QDate(2024, 3, 9) << true;
        QTest::newRow("minimum") << QDate(2024, 3, 10) << false;
        QTest::newRow("inside") << QDate(2024, 3, 15) << false;
        QTest::newRow("maximum") << QDate(2024, 3, 20) << false;
        QTest::newRow("day after the maximum") << QDate(2024, 3, 21) << true;
        QTest::newRow("next year") << QDate(2025, 1, 1) << true;
    }
    void cells()
    {
        QFETCH(QDate, date);
        QFETCH(bool, greyed);
        Calendar cal;
        // Both ends belong to the range: 10 and 20 March stay normal while 9 and 21 March are
        // greyed. The row for 1 January 2025 lies beyond the maximum by its year, although its
        // month and day are smaller.
        cal.setDateRange(QDate(2024, 3, 10), QDate(2024, 3, 20));
        const QImage img = cell(cal, date);
        const QRgb lightGray = QColor(Qt::lightGray).rgb();
        const QRgb darkGray = QColor(Qt::darkGray).rgb();
        if (!greyed) {
            QVERIFY(img.pixel(3, 3) != lightGray);
            QVERIFY(countColour(img, lightGray) < 10); // at most a few anti-aliased pixels
            return;
        }
        QCOMPARE(img.pixel(0, 0), QColor(Qt::white).rgb()); // white border
        QCOMPARE(img.pixel(39, 29), QColor(Qt::white).rgb());
        QCOMPARE(img.pixel(3, 3), lightGray); // light grey fill
        QCOMPARE(img.pixel(36, 26), lightGray);
        // The day number, centred, in dark grey.
        int minX = 40, maxX = -1, darkest = 255;
        // Looks inside the border and takes each pixel that is not light grey as part of the
        // number. minX and maxX start outside the image, so the first such pixel sets both, and
        // maxX stays -1 if no number was drawn.
        for (int y = 1; y < 29; ++y)
            for (int x = 1; x < 39; ++x)
                if (img.pixel(x, y) != lightGray) {
                    minX = qMin(minX, x);
                    maxX = qMax(maxX, x);
                    darkest = qMin(darkest, qGray(img.pixel(x, y)));
                }
        QVERIFY(maxX >= 0);
        // 20 is the middle of the 40-pixel image. Digits from x = 14 to 25, for example, give 39 /
        // 2 = 19 in whole numbers, which is within the two pixels allowed.
        QVERIFY(qAbs((minX + maxX) / 2 - 20) <= 2);
        // The edges of the digits blend into the light grey, so only the darkest pixel can come
        // close to the real text colour.
        QVERIFY(qAbs(darkest - qGray(darkGray)) <= 4);
        QCOMPARE(countColour(img, QColor(Qt::red).rgb()), 0);
    }

    void wholeCalendarUsesTheCells()
    {
        Calendar cal;
        cal.setSelectedDate(QDate(2024, 3, 15));
        cal.resize(420, 300);
        cal.show();
        const QRgb lightGray = QColor(Qt::lightGray).rgb();
        // Counted before the range is set as well, because the rest of the calendar may contain
        // this grey too.
        const int before = countColour(cal.grab().toImage(), lightGray);
        cal.setDateRange(QDate(2024, 3, 10), QDate(2024, 3, 20));
        const int after = countColour(cal.grab().toImage(), lightGray);
        // The view shows six weeks, 42 days, of which 11 are in the range. The other 31 cells turn
        // grey, so 2000 asks for only about 65 more pixels from each.
        QVERIFY2(after > before + 2000, qPrintable(QString("%1 -> %2").arg(before).arg(after)));
    }
};

QTEST_MAIN(TestCalendar)
#include "tst_qcalendartovik.moc"
