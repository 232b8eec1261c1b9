/*
 * Small helpers that set up form controls and convert between what they show and the texts of an
 * order list. boxValue, flag and levelOf write items; part and checkLevel serve the way back. A
 * choice item joins two fields with ';', so stripSeparators needs to run on a box before boxValue
 * stores its free text.
 */
#include "orderform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QPushButton>
#include <QStackedWidget>

namespace OrderForm {

QFrame* line(QWidget* parent, const char* name, QFrame::Shape shape)
{
    auto* f = make<QFrame>(parent, name);
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

QPushButton* pageButton(QWidget* parent, const char* name, const char* icon)
{
    auto* b = make<QPushButton>(parent, name);
    b->setFlat(true);
    b->setIcon(QIcon(QString::fromLatin1(icon)));
    b->setIconSize(QSize(25, 25));
    return b;
}

void chainTabOrder(std::initializer_list<QWidget*> order)
{
    for (auto it = order.begin(); it + 1 < order.end(); ++it)
        QWidget::setTabOrder(*it, *(it + 1));
}

void showPage(QPushButton* more, QPushButton* less, QStackedWidget* pages, bool complete)
{
    more->setVisible(!complete);
    less->setVisible(complete);
    pages->setCurrentIndex(complete ? 1 : 0);
}

QString part(const QStringList& parts, int i)
{
    return parts.value(i, QStringLiteral(""));
}

// The last entry counts as the free-text one: with four entries, index 3 gives "-1;" and the text,
// index 1 gives "1;0". A box without entries has index -1 and count 0, so it gives "-1;" too.
QString boxValue(QComboBox* box)
{
    if (box->currentIndex() == box->count() - 1)
        return QStringLiteral("-1;") + box->currentText();
    return QString::number(box->currentIndex()) + QStringLiteral(";0");
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

void stripSeparators(QComboBox* box)
{
    if (box->currentText().contains(QLatin1Char(';'))) {
        QString text = box->currentText();
        text.remove(QLatin1Char(';'));
        box->setCurrentText(text);
    }
}

QString levelOf(QCheckBox* low, QCheckBox* mid, QCheckBox* high)
{
    if (low->isChecked())
        return QStringLiteral("1");
    if (mid->isChecked())
        return QStringLiteral("2");
    if (high->isChecked())
        return QStringLiteral("3");
    return QStringLiteral("0");
}

// Nothing is unchecked here: a box checked before stays checked, and levelOf then reports the
// lowest one.
void checkLevel(QCheckBox* low, QCheckBox* mid, QCheckBox* high, const QString& level)
{
    if (level == QLatin1String("1"))
        low->setChecked(true);
    else if (level == QLatin1String("2"))
        mid->setChecked(true);
    else if (level == QLatin1String("3"))
        high->setChecked(true);
}

} // namespace OrderForm
