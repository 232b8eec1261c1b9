/*
 * Checks a message box as built (style sheet, icon, window buttons) and as used. In
 * questionAnswered a ModalCloser is told which button to press before exec() starts, and what it
 * recorded about the box is compared after exec() returns. The resources are registered once,
 * ahead of the other slots, so that the window icon can be found.
 */
#include "modalcloser.h"
#include "qmessageboxx.h"
#include "resources_init.h"

#include <QtTest>

class TestMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { chromalyneInitResources(); }

    void look()
    {
        qmessageboxx box;
        QVERIFY(!box.parent());
        // The exact length catches a change anywhere in the sheet, while the prefix below covers
        // its start.
        QCOMPARE(box.styleSheet().size(), 284);
        QVERIFY(box.styleSheet().startsWith("QWidget {background: rgb(93,93,93);color: white;}"));
        QVERIFY(!box.windowIcon().isNull());
        QVERIFY(!box.windowIcon().availableSizes().isEmpty()); // the resource exists
        const Qt::WindowFlags f = box.windowFlags();
        QCOMPARE(box.windowType(), Qt::Window);
        QVERIFY(f.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(f.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(f.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!f.testFlag(Qt::WindowContextHelpButtonHint));
        QVERIFY(!f.testFlag(Qt::WindowStaysOnTopHint));
    }

    void questionAnswered_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Oui") << int(QMessageBox::Yes);
        QTest::newRow("Non") << int(QMessageBox::No);
    }
    void questionAnswered()
    {
        QFETCH(int, answer);
        ModalCloser closer;
        // exec() blocks until the box closes, so the answer has to be arranged before it.
        closer.clickNext(QMessageBox::StandardButton(answer));
        qmessageboxx box;
        box.setWindowTitle("Attention");
        box.setText("Supprimer la fiche ?");
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.exec(), answer);
        QCOMPARE(closer.last().className, QStringLiteral("qmessageboxx"));
        QCOMPARE(closer.last().title, QStringLiteral("Attention"));
        QCOMPARE(closer.last().text, QStringLiteral("Supprimer la fiche ?"));
        QVERIFY(closer.last().answered);
    }
};

QTEST_MAIN(TestMessageBox)
#include "tst_qmessageboxx.moc"
