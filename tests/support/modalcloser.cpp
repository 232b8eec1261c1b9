/*
 * A repeating timer looks for the popup or modal widget now in front, records it once and pairs it
 * with the oldest queued answer. The queueing methods only store closures, so they have to be
 * called before the code that opens the box, which blocks in its own event loop. The answer itself
 * runs later, from a queued call, and its boolean result decides whether the box counts as
 * answered or is rejected instead. The list of handled boxes ties the steps together: it keeps a
 * box that is still on screen from using up a second answer.
 */
#include "modalcloser.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

ModalCloser::ModalCloser(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalCloser::poll);
    m_timer.start();
}

ModalCloser::~ModalCloser()
{
    // Leftover answers only produce a warning; the destructor does not fail the test.
    if (!m_answers.isEmpty())
        qWarning("ModalCloser: %d answer(s) never used", int(m_answers.size()));
}

// The shortcut after a tab goes first, then "&&" is parked as \x01 so that removing single marks
// cannot eat a literal ampersand: "&Save && Quit\tCtrl+Q" gives "Save & Quit".
QString ModalCloser::withoutMarks(const QString& text)
{
    QString out = text.section(QLatin1Char('\t'), 0, 0);
    out.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    out.remove(QLatin1Char('&'));
    out.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return out;
}

int ModalCloser::unexpectedCount() const
{
    int n = 0;
    for (const Seen& s : m_seen)
        n += s.unexpected ? 1 : 0;
    return n;
}

void ModalCloser::clickNext(QMessageBox::StandardButton button)
{
    // The button is captured by value because the closure runs after this call has returned. A box
    // without that button yields false, and handle() then rejects it.
    m_answers.enqueue([button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QAbstractButton* b = box ? box->button(button) : nullptr;
        if (!b)
            return false;
        b->click();
        return true;
    });
}

void ModalCloser::clickNext(const QString& buttonText)
{
    m_answers.enqueue([buttonText](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        for (QAbstractButton* b : box->buttons()) {
            // Only the box's text is stripped, so buttonText must be given without marks; the
            // first exact, case-sensitive match wins.
            if (withoutMarks(b->text()) == buttonText) {
                b->click();
                return true;
            }
        }
        return false;
    });
}

void ModalCloser::acceptNext()
{
    m_answers.enqueue([](QWidget* w) {
        // Message boxes are tested before QDialog, their base class, so that a real button is
        // clicked. The choice falls from the default button to the first accepting or Yes button,
        // then to the first button of any role.
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            QAbstractButton* b = box->defaultButton();
            if (!b) {
                for (QAbstractButton* c : box->buttons()) {
                    const auto role = box->buttonRole(c);
                    if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) {
                        b = c;
                        break;
                    }
                }
            }
            if (!b && !box->buttons().isEmpty())
                b = box->buttons().first();
            if (!b)
                return false;
            b->click();
            return true;
        }
        if (auto* dlg = qobject_cast<QDialog*>(w)) {
            dlg->accept();
            return true;
        }
        return false;
    });
}

void ModalCloser::rejectNext()
{
    m_answers.enqueue([](QWidget* w) { return rejectBox(w); });
}

void ModalCloser::selectFileNext(const QString& path)
{
    m_answers.enqueue([path](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg)
            return false;
        dlg->selectFile(path);
        // selectFile() leaves a focused name field alone: type the name as a user would.
        if (auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(path);
        static_cast<QDialog*>(dlg)->accept(); // QFileDialog::accept is protected
        return true;
    });
}

void ModalCloser::triggerNext(const QString& actionText)
{
    m_answers.enqueue([actionText](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        if (!menu)
            return false;
        for (QAction* a : menu->actions()) {
            // Only this menu's own entries are searched, not those of its submenus.
            if (!a->isSeparator() && a->isEnabled() && withoutMarks(a->text()) == actionText) {
                // Return on the active action both triggers it and closes the menu, as a user
                // would; calling trigger() on the action would leave the menu open.
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                return true;
            }
        }
        return false;
    });
}

void ModalCloser::handleNext(Handler handler)
{
    m_answers.enqueue(std::move(handler));
}

bool ModalCloser::rejectBox(QWidget* w)
{
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        // Escape clicks the button the box itself takes for "cancel" (its only button, a
        // Cancel or No button...), as a user pressing the key would.
        QAbstractButton* b = box->escapeButton();
        if (b) {
            b->click();
            return true;
        }
        // With no escape button reported, the key lets the box decide. A box that ignores Escape
        // stays visible, and the search by role below takes over.
        QTest::keyClick(box, Qt::Key_Escape);
        if (!box->isVisible())
            return true;
        for (QAbstractButton* c : box->buttons()) {
            const auto role = box->buttonRole(c);
            if (role == QMessageBox::RejectRole || role == QMessageBox::NoRole) {
                c->click();
                return true;
            }
        }
        box->reject();
        return true;
    }
    if (auto* dlg = qobject_cast<QDialog*>(w)) {
        dlg->reject();
        return true;
    }
    // Popup menus end here, since they are not dialogs.
    w->close();
    return true;
}

// The count is a total since construction, not a number of further boxes: after two boxes, waiting
// for the next one takes 3.
bool ModalCloser::waitForHandled(int count, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (m_seen.size() < count) {
        if (t.elapsed() > timeoutMs)
            return false;
        // Waiting this way keeps events running, without which the poll timer could not fire.
        QTest::qWait(5);
    }
    return true;
}

void ModalCloser::poll()
{
    // A box hidden after its answer may be shown again later (exec() twice): answer it again then.
    for (int i = m_handled.size() - 1; i >= 0; --i)
        if (!m_handled.at(i) || !m_handled.at(i)->isVisible())
            m_handled.removeAt(i);

    // Popups come first because a menu opened from a modal dialog lies in front of it.
    QWidget* box = QApplication::activePopupWidget();
    if (!box)
        box = QApplication::activeModalWidget();
    if (!box || !box->isVisible())
        return;
    for (const QPointer<QWidget>& done : qAsConst(m_handled))
        if (done == box)
            return;
    handle(box);
}

void ModalCloser::handle(QWidget* box)
{
    // Listed before the answer runs, so later polls skip this box while its answer is pending or
    // while a confirmation it opened is being handled.
    m_handled.append(QPointer<QWidget>(box));

    Seen s;
    // A subclass declared without Q_OBJECT reports the name of its nearest base that has it.
    s.className = QString::fromLatin1(box->metaObject()->className());
    s.title = box->windowTitle();
    if (auto* mb = qobject_cast<QMessageBox*>(box)) {
        s.text = mb->text();
        s.informativeText = mb->informativeText();
        // Button and action texts are recorded raw, accelerator marks included.
        for (QAbstractButton* b : mb->buttons())
            s.buttons << b->text();
    } else if (auto* input = qobject_cast<QInputDialog*>(box)) {
        s.text = input->labelText();
    } else if (auto* menu = qobject_cast<QMenu*>(box)) {
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                s.actions << a->text();
    }

    const bool unexpected = m_answers.isEmpty();
    s.unexpected = unexpected;
    // The answer may open another box and append to m_seen. Entries are only ever appended, so the
    // index still finds this one afterwards.
    const int index = m_seen.size();
    m_seen.append(s);
    // Taken on sight rather than when it runs: if box A's answer opens box B, A has the first
    // answer and B the second.
    Handler answer = unexpected ? Handler() : m_answers.dequeue();

    // Answer from a queued call, not from inside this timer's slot: an answer that opens
    // another box (a confirmation) runs a nested event loop, and the poll timer only fires
    // there once its own slot has returned.
    const QPointer<QWidget> guard(box);
    // With this object as context, a call still pending when the closer is destroyed is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, guard, answer, index, s]() {
            // The box may have been deleted before this call ran; its answer is then used up and
            // answered stays false.
            if (!guard)
                return;
            if (!answer) {
                qWarning("ModalCloser: unexpected %s \"%s\" \"%s\": closed", qPrintable(s.className),
                         qPrintable(s.title), qPrintable(s.text));
                rejectBox(guard);
            } else {
                const bool ok = answer(guard);
                m_seen[index].answered = ok;
                if (!ok) {
                    qWarning("ModalCloser: the queued answer did not fit %s \"%s\": closed", qPrintable(s.className),
                             qPrintable(s.title));
                    // A handler that returned false may still have closed or deleted the box,
                    // hence the second look at the guard.
                    if (guard && guard->isVisible())
                        rejectBox(guard);
                }
            }
            // Closed now: the same box shown again (exec() twice) is a new one to answer.
            if (guard && !guard->isVisible())
                m_handled.removeAll(guard);
        },
        Qt::QueuedConnection);
}
