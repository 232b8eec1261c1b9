/*
 * Feeds an update dialog file names and byte counts directly and compares what its labels, layout
 * and completed flag then hold. No download runs: infos() fills the file label, setBarValue()
 * fills the progress label, and the tests find both by object name. Each test builds a fresh
 * dialog, because completion persists once reached.
 */
#include "updatedialog.h"

#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

class TestUpdateDialog : public QObject
{
    Q_OBJECT
    static QString progress(const updateDialog& d)
    {
        // The label must keep this object name: findChild() returns null for an unknown one, and
        // the result is dereferenced at once.
        return d.findChild<QLabel*>(QStringLiteral("progressLabel"))->text();
    }

private slots:
    void layoutAndTexts()
    {
        updateDialog d;
        d.infos(QStringLiteral("Chromalyne_1.202.zip"), 0);
        auto* layout = qobject_cast<QVBoxLayout*>(d.layout());
        QVERIFY(layout);
        QCOMPARE(layout->count(), 4);
        QCOMPARE(layout->itemAt(0)->widget()->objectName(), QStringLiteral("animationLabel"));
        QCOMPARE(layout->itemAt(1)->widget()->objectName(), QStringLiteral("fileLabel"));
        QCOMPARE(layout->itemAt(2)->widget()->objectName(), QStringLiteral("progressLabel"));
        QCOMPARE(layout->itemAt(3)->widget(), static_cast<QWidget*>(d.cancelButton));
        QCOMPARE(d.cancelButton->text(), QStringLiteral("Annuler"));
        QCOMPARE(d.findChild<QLabel*>(QStringLiteral("fileLabel"))->text(),
                 QStringLiteral("Téléchargement du fichier : Chromalyne_1.202.zip"));
        QVERIFY(progress(d).isEmpty());
        QVERIFY(!d.completed);
        QVERIFY(d.isWindow());
        QVERIFY(d.windowTitle().isEmpty());

        // The animation comes from the resources and runs from the start.
        QMovie* movie = d.findChild<QLabel*>(QStringLiteral("animationLabel"))->movie();
        QVERIFY(movie);
        QVERIFY(movie->isValid());
        QCOMPARE(movie->state(), QMovie::Running);
        QVERIFY(movie->frameCount() > 1);
    }

    void progress_data()
    {
        QTest::addColumn<qlonglong>("val");
        QTest::addColumn<qlonglong>("total");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("complete");
        QTest::newRow("quarter") << 50LL << 200LL << "Avancement : 25%" << false;
        QTest::newRow("all") << 200LL << 200LL << "Avancement : 100%" << true;
        // 199 * 100 / 200 is 99.5 and must show as 99; rounding up would announce 100% before the
        // last byte.
        QTest::newRow("fraction dropped") << 199LL << 200LL << "Avancement : 99%" << false;
        // Both counts exceed 32 bits, so the percentage needs 64-bit arithmetic.
        QTest::newRow("large file") << 5000000000LL << 10000000000LL << "Avancement : 50%" << false;
        // Without a positive total the label counts kilobytes instead: 4096 / 1024 gives 4.
        QTest::newRow("size not announced") << 4096LL << -1LL << "Avancement : 4 Ko reçus" << false;
        // Here val equals total, yet a zero total must neither be divided by nor count as
        // completion.
        QTest::newRow("zero total") << 0LL << 0LL << "Avancement : 0 Ko reçus" << false;
    }
    void progress()
    {
        QFETCH(qlonglong, val);
        QFETCH(qlonglong, total);
        QFETCH(QString, label);
        QFETCH(bool, complete);
        updateDialog d;
        d.setBarValue(val, total);
        QCOMPARE(progress(d), label);
        QCOMPARE(d.completed, complete);
    }

    void completionIsNeverCleared()
    {
        updateDialog d;
        d.setBarValue(200, 200);
        d.setBarValue(50, 200);
        d.setBarValue(10, -1);
        QVERIFY(d.completed);
        // The label follows the latest call although the flag stays set: 10 bytes make 0 whole Ko.
        QCOMPARE(progress(d), QStringLiteral("Avancement : 0 Ko reçus"));
    }
};

QTEST_MAIN(TestUpdateDialog)
#include "tst_updatedialog.moc"
