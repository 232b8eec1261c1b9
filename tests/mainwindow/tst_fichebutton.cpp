// The tile of one case in the list.
#include <fichebutton.h>

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

class TestFicheButton : public QObject
{
    Q_OBJECT

    static QString sheet(const QString& colour)
    {
        return QStringLiteral("QWidget{font: Gotham 75 9pt; color: %1; background: rgba(230,230,230,255);}"
                              "QPushButton{border: 1px solid rgb(1,175,210);}")
            .arg(colour);
    }

private slots:
    void defaultId()
    {
        FicheButton b(true);
        QCOMPARE(b.getFicheId(), 4294967295u);
        QCOMPARE(b.accessibleDescription(), QString("4294967295"));
        QSignalSpy ids(&b, &FicheButton::sendId);
        b.click();
        QCOMPARE(ids.count(), 1);
        QCOMPARE(ids.at(0).at(0).toUInt(), 4294967295u);
        QCOMPARE(b.size(), QSize(250, 130));
    }

    void idAndTexts()
    {
        FicheButton b(false);
        b.setFicheId(4711);
        QCOMPARE(b.accessibleDescription(), QString("4711"));
        QCOMPARE(b.getFicheId(), 4711u);
        b.setText(QStringLiteral("<b>N° 4711</b>"));
        b.setDescription(QStringLiteral("Dupont Marie\n01/02/2024 - 10:11"));
        // The inherited text stays empty; outside texts are shown as they are.
        QCOMPARE(b.QPushButton::text(), QString());
        QCOMPARE(b.titleLabel()->text(), QString("<b>N° 4711</b>"));
        QCOMPARE(b.titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(b.descriptionLabel()->text(), QString("Dupont Marie\n01/02/2024 - 10:11"));
        b.setAccessibleDescription(QStringLiteral("not a number"));
        QCOMPARE(b.getFicheId(), 0u);
        QPixmap red(32, 32);
        red.fill(Qt::red);
        b.setIcon(QIcon(red));
        QVERIFY(b.QPushButton::icon().isNull());
        QCOMPARE(b.iconLabel()->pixmap(Qt::ReturnByValue).size(), QSize(20, 20));
    }

    void avancement_data()
    {
        QTest::addColumn<bool>("compareEnabled");
        QTest::addColumn<int>("avancement");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("compareAfter");
        QTest::newRow("draft") << true << 0 << false << "black" << true;
        QTest::newRow("draft waiting") << false << 0 << true << "black" << false;
        QTest::newRow("sent, waiting for a lab user") << true << 1 << true << "grey" << false;
        QTest::newRow("sent, taken") << false << 1 << false << "rgb(1,130,180)" << true;
        QTest::newRow("shipped") << true << 2 << true << "rgb(17,150,12)" << true;
        QTest::newRow("validated") << false << 4 << false << "rgb(17,150,12)" << false;
        QTest::newRow("closed") << true << 3 << false << "" << true;
        QTest::newRow("unknown") << false << 7 << true << "" << false;
        QTest::newRow("negative") << true << -1 << false << "" << true;
    }

    void avancement()
    {
        QFETCH(bool, compareEnabled);
        QFETCH(int, avancement);
        QFETCH(bool, waiting);
        QFETCH(QString, colour);
        QFETCH(bool, compareAfter);
        FicheButton b(compareEnabled);
        b.setStyleSheet(QStringLiteral("QWidget{color: pink;}"));
        b.setAvancement(avancement, waiting);
        QCOMPARE(b.styleSheet(), sheet(colour)); // replaced, not merged
        QCOMPARE(b.compareBox()->isEnabled(), compareAfter);
    }

    void waitingThenShippedKeepsBoxDisabled()
    {
        FicheButton b(true);
        b.setAvancement(1, true);
        b.setAvancement(2, false);
        QVERIFY(!b.compareBox()->isEnabled());
    }

    void compareBox_data()
    {
        QTest::addColumn<bool>("initial");
        QTest::addColumn<bool>("set");
        QTest::addColumn<int>("emitted");
        QTest::newRow("check an unchecked box") << false << true << 1;
        QTest::newRow("check a checked box") << true << true << 0;
        QTest::newRow("uncheck a checked box") << true << false << 1;
        QTest::newRow("uncheck an unchecked box") << false << false << 0;
    }

    void compareBox()
    {
        QFETCH(bool, initial);
        QFETCH(bool, set);
        QFETCH(int, emitted);
        FicheButton b(true);
        b.setCompareChecked(initial);
        QSignalSpy toggled(&b, &FicheButton::compareToggled);
        b.setCompareChecked(set);
        QCOMPARE(toggled.count(), emitted);
        if (emitted)
            QCOMPARE(toggled.at(0).at(0).value<FicheButton*>(), &b);
        QCOMPARE(b.isCompareChecked(), set);
    }

    void clickOnBoxOpensNothing()
    {
        FicheButton b(true);
        b.setFicheId(12);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QSignalSpy ids(&b, &FicheButton::sendId);
        QSignalSpy toggled(&b, &FicheButton::compareToggled);
        QTest::mouseClick(b.compareBox(), Qt::LeftButton, {}, QPoint(6, b.compareBox()->height() / 2));
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(ids.count(), 0);
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(b.width() - 10, 10));
        QCOMPARE(ids.count(), 1);
        QCOMPARE(ids.at(0).at(0).toUInt(), 12u);
    }
};

QTEST_MAIN(TestFicheButton)
#include "tst_fichebutton.moc"
