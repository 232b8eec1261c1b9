#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QCheckBox;
class QComboBox;
class QPushButton;
class QStackedWidget;
class QWidget;

// What the two order forms build and read alike.
namespace OrderForm {

// A control under its object name, its font bold when asked.
template <class W>
W* make(QWidget* parent, const char* name, bool bold = false)
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    if (bold) {
        QFont f = w->font();
        f.setWeight(75);
        w->setFont(f);
    }
    return w;
}

QFrame* line(QWidget* parent, const char* name, QFrame::Shape shape = QFrame::HLine);
// The flat button that opens or closes the complete page.
QPushButton* pageButton(QWidget* parent, const char* name, const char* icon);
// Tab order along the widgets, in the order given.
void chainTabOrder(std::initializer_list<QWidget*> order);

// The minimum page (0) or the complete page (1), with the button that leads to the other.
void showPage(QPushButton* more, QPushButton* less, QStackedWidget* pages, bool complete);

// Item i of a split list item, "" when missing.
QString part(const QStringList& parts, int i);
// A choice box as a list item: "-1;" and the free text on the last item, else "index;0".
QString boxValue(QComboBox* box);
QString flag(bool on);
// Removes ';' (the separator of list items) from a choice box's text.
void stripSeparators(QComboBox* box);

// A three-level choice (weak, medium, strong) as a list item: "1" to "3", "0" when none.
QString levelOf(QCheckBox* low, QCheckBox* mid, QCheckBox* high);
// Checks the box of a level item ("1" to "3"); any other item checks none.
void checkLevel(QCheckBox* low, QCheckBox* mid, QCheckBox* high, const QString& level);

} // namespace OrderForm
