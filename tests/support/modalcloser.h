#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QStringList>
#include <QTimer>

#include <functional>

// Answers the modal boxes and popup menus that code under test opens (message boxes of any
// class, dialogs, file dialogs, menus run with exec()), so that a widget test never blocks.
//
//   ModalCloser closer;
//   closer.clickNext(QMessageBox::Yes);      // answer for the next modal box
//   widget.doSomethingThatAsks();            // runs box.exec(); the closer clicks "Yes"
//   QCOMPARE(closer.last().text, "...");
//
// Answers are used in the order they were queued, one per box. A box that appears with no
// answer queued is rejected (closed) and counted in unexpectedCount(), so a missing answer
// fails the test instead of hanging it. The closer polls every few milliseconds from
// whatever event loop runs (the box's own exec() included) while it exists.
class ModalCloser : public QObject
{
    Q_OBJECT
public:
    struct Seen
    {
        QString className;       // e.g. "qmessageboxx", "QFileDialog", "QMenu"
        QString title;           // window title
        QString text;            // message box text, input dialog label
        QString informativeText; // message box informative text
        QStringList buttons;     // message box button texts, in the order they were added
        QStringList actions;     // popup menu action texts (separators left out)
        bool answered = false;   // false when the queued answer did not fit the box
        bool unexpected = false; // true when no answer was queued
    };
    using Handler = std::function<bool(QWidget*)>; // returns true when it answered

    explicit ModalCloser(QObject* parent = nullptr);
    ~ModalCloser() override;

    // Message boxes: clicks the given standard button, or the button whose text (with the
    // accelerator marks removed) equals buttonText.
    void clickNext(QMessageBox::StandardButton button);
    void clickNext(const QString& buttonText);
    // Any dialog: accept (a message box's default or accepting button) or reject (its escape
    // or rejecting button). For a popup menu: reject closes it with no action.
    void acceptNext();
    void rejectNext();
    // File dialogs: selects the path and accepts.
    void selectFileNext(const QString& path);
    // Popup menus: triggers the action whose text (marks removed) equals actionText.
    void triggerNext(const QString& actionText);
    // Anything else: the handler gets the box and must close it itself.
    void handleNext(Handler handler);

    // Processes events until `count` boxes in all have been handled; false on time-out.
    bool waitForHandled(int count = 1, int timeoutMs = 5000);

    int handledCount() const { return m_seen.size(); }
    int unexpectedCount() const;
    int pendingAnswers() const { return m_answers.size(); }
    QList<Seen> seen() const { return m_seen; }
    Seen last() const { return m_seen.isEmpty() ? Seen() : m_seen.last(); }

    static QString withoutMarks(const QString& text);

private slots:
    void poll();

private:
    void handle(QWidget* box);
    static bool rejectBox(QWidget* box);

    QTimer m_timer;
    QQueue<Handler> m_answers;
    QList<Seen> m_seen;
    QList<QPointer<QWidget>> m_handled; // answered and still on screen
};
