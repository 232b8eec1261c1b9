/*
 * Checks the style sheet of lineEdit_QY and the moment at which its focus signals are emitted. The
 * focus test connects three signals of one field to a shared log that also notes the text selected
 * during each call. That selection shows whether the base class had already handled the focus
 * event when the signal went out.
 */
#include "lineedit_qy.h"

#include <QVBoxLayout>
#include <QtTest>

class TestLineEditQY : public QObject
{
    Q_OBJECT
private slots:
    void look()
    {
        lineEdit_QY le(nullptr);
        QCOMPARE(le.styleSheet().size(), 327);
        QVERIFY(le.styleSheet().startsWith("QLineEdit{background: white; color: black;}QMenu {"));
    }

    // Focus-in signals come after the base handling (text selected on a tab focus), focus-out
    // signals before it (the selection is still there), each pair in its order.
    void focusSignalsInOrder()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* first = new lineEdit_QY(&window);
        auto* second = new lineEdit_QY(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        first->setText("Dupont");
        QStringList log;
        // name is copied into the returned slot because it is a parameter that ends with this
        // call, while log is held by reference so that the three slots fill a single list.
        auto record = [&](const char* name) {
            return [&log, first, name](bool v) {
                log << QString("%1(%2) [%3]").arg(name).arg(v ? "true" : "false").arg(first->selectedText());
            };
        };
        connect(first, &lineEdit_QY::focussed, this, record("focussed"));
        connect(first, &lineEdit_QY::focussOn, this, record("focussOn"));
        connect(first, &lineEdit_QY::focussOff, this, record("focussOff"));

        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        second->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(second->hasFocus());
        log.clear();

        // QLineEdit selects its whole text when focus arrives by Tab or Backtab, which gives the
        // "Dupont" expected in the log.
        QTest::keyClick(second, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(first->hasFocus());
        QCOMPARE(log, (QStringList{"focussed(true) [Dupont]", "focussOn(true) [Dupont]"}));

        log.clear();
        QTest::keyClick(first, Qt::Key_Tab);
        QTRY_VERIFY(second->hasFocus());
        QCOMPARE(log, (QStringList{"focussed(false) [Dupont]", "focussOff(false) [Dupont]"}));
        QVERIFY(!first->hasSelectedText()); // the base handling ran afterwards
    }
};

QTEST_MAIN(TestLineEditQY)
#include "tst_lineedit_qy.moc"
