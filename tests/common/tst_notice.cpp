// Notices: the program's message box that presents them, and the thread they are presented on.

#include "modalcloser.h"
#include "noticeboxes.h"
#include "noticerecorder.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>

// QTest::addColumn() and QFETCH store their values in the meta-type system, so the enum must be
// declared to it.
Q_DECLARE_METATYPE(Notice::Kind)

class TestNotice : public QObject
{
    Q_OBJECT

private slots:
    void boxShowsTheNotice_data();
    void boxShowsTheNotice();
    void toldFromThePoolIsPresentedOnTheInterfaceThread();
    void recorderRestoresThePreviousPresenter();
    void withoutPresenterNothingIsShown();
};

// The icons travel as int, a type that needs no declaration of its own.
void TestNotice::boxShowsTheNotice_data()
{
    QTest::addColumn<Notice::Kind>("kind");
    QTest::addColumn<int>("icon");
    QTest::newRow("plain") << Notice::Plain << int(QMessageBox::NoIcon);
    QTest::newRow("warning") << Notice::Warning << int(QMessageBox::Warning);
    QTest::newRow("critical") << Notice::Critical << int(QMessageBox::Critical);
}

void TestNotice::boxShowsTheNotice()
{
    QFETCH(Notice::Kind, kind);
    QFETCH(int, icon);
    NoticeBoxes boxes;
    Notices::install(&boxes);
    ModalCloser closer;
    // -1 is expected by no row, so the last check fails if the handler never reads an icon.
    int seenIcon = -1;
    closer.handleNext([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        seenIcon = int(box->icon());
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    // On the interface thread tell() returns only after the box has been closed, so the closer's
    // records can be read straight away.
    Notices::tell(kind, QStringLiteral("Import impossible"), QStringLiteral("La fiche est corrompue."));
    // Comes before the checks because a failing QCOMPARE leaves the function at once, and boxes is
    // a local object that must not be used by later tests.
    Notices::install(nullptr);
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().className, QStringLiteral("qmessageboxx"));
    QCOMPARE(closer.last().title, QStringLiteral("Import impossible"));
    QCOMPARE(closer.last().text, QStringLiteral("La fiche est corrompue."));
    QCOMPARE(closer.last().buttons.size(), 1);
    QCOMPARE(ModalCloser::withoutMarks(closer.last().buttons.value(0)), QStringLiteral("OK"));
    QCOMPARE(seenIcon, icon);
}

void TestNotice::toldFromThePoolIsPresentedOnTheInterfaceThread()
{
    NoticeRecorder notices;
    QThread* poolThread = nullptr;
    // The job does not wait for the user: it ends before the notice is presented.
    QtConcurrent::run([&poolThread]() {
        poolThread = QThread::currentThread();
        // tell() must not wait for the presentation here: the interface thread is blocked in
        // waitForFinished(), and each thread would wait for the other for ever.
        Notices::tell(Notice::Critical, QStringLiteral("Restauration impossible"), QStringLiteral("texte"));
    }).waitForFinished();
    QVERIFY(poolThread && poolThread != QThread::currentThread());
    // Nothing is recorded yet, because the notice waits for the event loop of this thread, which
    // gets to run in waitFor().
    QCOMPARE(notices.count(), 0);
    QVERIFY(notices.waitFor(1));
    QCOMPARE(notices.offThread(), 0);
    QCOMPARE(notices.last().kind, Notice::Critical);
    QCOMPARE(notices.last().title, QStringLiteral("Restauration impossible"));
}

// A recorder installs itself when built and puts back the presenter it found when destroyed. The
// nested scopes end them in reverse order, which this scheme depends on.
void TestNotice::recorderRestoresThePreviousPresenter()
{
    NoticeBoxes boxes;
    Notices::install(&boxes);
    {
        NoticeRecorder outer;
        {
            NoticeRecorder inner;
            Notices::tell(Notice::Plain, QStringLiteral("a"), QStringLiteral("b"));
            QCOMPARE(inner.count(), 1);
        }
        QCOMPARE(Notices::installed(), &outer);
        // The notice went to the inner recorder alone and was not passed on to the outer one.
        QCOMPARE(outer.count(), 0);
    }
    QCOMPARE(Notices::installed(), &boxes);
    Notices::install(nullptr);
}

void TestNotice::withoutPresenterNothingIsShown()
{
    // The presenter is shared by the whole program, so this holds only if the tests before have
    // taken theirs out.
    QVERIFY(!Notices::installed());
    ModalCloser closer;
    QTest::ignoreMessage(QtInfoMsg, "Notice: Attention - Veuillez réessayer plus tard.");
    Notices::tell(Notice::Plain, QStringLiteral("Attention"), QStringLiteral("Veuillez réessayer plus tard."));
    // Gives the event loop time to open a box that had merely been posted, which the closer would
    // then count.
    QTest::qWait(50);
    QCOMPARE(closer.handledCount(), 0);
}

QTEST_MAIN(TestNotice)
#include "tst_notice.moc"
