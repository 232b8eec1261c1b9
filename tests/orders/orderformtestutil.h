#pragma once

// Helpers of the order-form tests: a user's choice in a combo box, the last emitted list.

#include "orderlist.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace OrderFormTest {

// Chooses an item as a user does: opens the list and clicks the item.
inline bool choose(QComboBox* box, int index)
{
    box->showPopup();
    QAbstractItemView* view = box->view();
    if (!QTest::qWaitForWindowExposed(view->window()))
        return false;
    const QModelIndex item = view->model()->index(index, box->modelColumn(), view->rootIndex());
    view->scrollTo(item);
    const QPoint at = view->visualRect(item).center();
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    return box->currentIndex() == index && !view->isVisible();
}

inline QStringList lastList(const QSignalSpy& spy)
{
    return spy.isEmpty() ? QStringList() : OrderList::unpack(spy.last().first().toByteArray());
}

inline QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// A check box or radio button takes clicks on its indicator and text only.
inline void click(QAbstractButton* button)
{
    const bool indicator = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    QTest::mouseClick(button, Qt::LeftButton, {},
                      indicator ? QPoint(8, button->height() / 2) : button->rect().center());
}

// Runs one user action: "click <name>", "type <name> <text>", "choose <name> <index>".
inline bool act(QWidget* form, const QString& action)
{
    const QString verb = action.section(QLatin1Char(' '), 0, 0);
    const QString name = action.section(QLatin1Char(' '), 1, 1);
    const QString rest = action.section(QLatin1Char(' '), 2);
    if (verb == QLatin1String("click")) {
        auto* w = form->findChild<QAbstractButton*>(name);
        if (!w)
            return false;
        click(w);
        return true;
    }
    if (verb == QLatin1String("type")) {
        auto* edit = form->findChild<QLineEdit*>(name);
        if (!edit) {
            auto* box = form->findChild<QComboBox*>(name);
            edit = box ? box->lineEdit() : nullptr;
        }
        if (!edit)
            return false;
        QTest::keyClicks(edit, rest);
        return true;
    }
    if (verb == QLatin1String("choose")) {
        auto* box = form->findChild<QComboBox*>(name);
        return box && choose(box, rest.toInt());
    }
    return false;
}

} // namespace OrderFormTest
