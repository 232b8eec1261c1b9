#pragma once

#include <QCalendarWidget>

// Calendar with a white body and a blue navigation bar; days outside the allowed range are
// drawn as grey, inactive cells, and week-end days look like working days.
class qCalendarTovik : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit qCalendarTovik(QWidget* parent = nullptr);

    static const char* const STYLE_SHEET;

protected:
    void paintCell(QPainter* painter, const QRect& rect, const QDate& date) const override;
};
