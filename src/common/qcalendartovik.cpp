/*
 * Sets the calendar's look once in the constructor and takes over the painting of days outside the
 * allowed range. Days within it go to the base class, which applies the weekday formats set here.
 */
#include "qcalendartovik.h"

#include <QLocale>
#include <QPainter>
#include <QTextCharFormat>

const char* const qCalendarTovik::STYLE_SHEET =
    "QWidget {background: white; color: black;}"
    "QCalendarWidget QWidget {background-color: rgb(255,255,255);}"
    "QWidget#qt_calendar_navigationbar{ background-color: rgb(112,179,211);border: 0px solid "
    "#4f4f4f;}"
    "QWidget QToolButton  {  background-color: rgb(112,179,211);border: 0px solid #4f4f4f;}"
    "QWidget QToolButton#qt_calendar_monthbutton  { min-width: 150px; background-color: "
    "rgb(112,179,211);border: 0px solid #4f4f4f;}"
    "QWidget QPushButton  { background-color: rgb(112,179,211);border: 0px solid #4f4f4f;}"
    "QWidget QSpinBox  { min-width: 70px; background-color: rgb(112,179,211);border: 0px solid "
    "#4f4f4f;}";

qCalendarTovik::qCalendarTovik(QWidget* parent) : QCalendarWidget(parent)
{
    setStyleSheet(QString::fromLatin1(STYLE_SHEET));
    // Month and day names in the interface's language, whatever the system's locale.
    setLocale(QLocale(QLocale::French, QLocale::France));
    // QCalendarWidget shows Saturday and Sunday in red by default; giving them Monday's format
    // removes that difference.
    const QTextCharFormat monday = weekdayTextFormat(Qt::Monday);
    setWeekdayTextFormat(Qt::Saturday, monday);
    setWeekdayTextFormat(Qt::Sunday, monday);
}

void qCalendarTovik::paintCell(QPainter* painter, const QRect& rect, const QDate& date) const
{
    // Both bounds are allowed days: with a range from the 10th to the 20th, the 9th and the 21st
    // are the first grey ones.
    if (minimumDate() <= date && date <= maximumDate()) {
        QCalendarWidget::paintCell(painter, rect, date);
        return;
    }
    painter->save();
    painter->setBrush(QBrush(Qt::lightGray, Qt::SolidPattern));
    painter->setPen(QPen(Qt::white));
    // Fills the cell with the grey brush and outlines it with the white pen, hence the change of
    // pen before the number is drawn.
    painter->drawRect(rect);
    painter->setPen(QPen(Qt::darkGray));
    painter->drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter, QString::number(date.day()));
    painter->restore();
}
