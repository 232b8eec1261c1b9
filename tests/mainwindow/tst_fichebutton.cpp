// The tile of one case in the list.
#include <fichebutton.h>
#include <fonts.h>
#include <goldenimage.h>
#include <resources_init.h>
#include <startup.h>

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

// Builds a FicheButton in each test, drives it through its public calls and mouse clicks, and
// compares the id, texts, signals, style sheet and compare box that result. A slot ending in _data
// fills a table, and Qt Test runs the slot of the same name once per row. Tiles are not shared, so
// a test can run alone once initTestCase() has registered the fonts. look() is the one test that
// changes the application's style sheet, and it puts the old one back.
class TestFicheButton : public QObject
{
    Q_OBJECT

    static QString sheet(const QString& colour)
    {
        // The tests compare this text as a whole string, so spacing and rule order count. An empty
        // colour leaves "color: ;" in the first rule, which is what the rows with no colour of
        // their own expect.
        return QStringLiteral("QWidget{font: Gotham 75 9pt; color: %1; background: rgba(230,230,230,255);}"
                              "QPushButton{border: 1px solid rgb(1,175,210);}"
                              "QLabel, QCheckBox{font-family: Gotham; font-size: 9pt;}")
            .arg(colour);
    }

private slots:
    void initTestCase()
    {
        chromalyneInitResources();
        // A failure here makes Qt Test skip the remaining tests, so look() does not run with
        // substitute faces.
        QVERIFY(Fonts::registerApplicationFonts());
    }

    void defaultId()
    {
        FicheButton b(true);
        // 4294967295 is the highest 32-bit unsigned value, the same bits as -1. It marks a tile
        // whose id was not set, and a click still sends it.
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
        // Plain text makes the label show the <b> tags as characters, so markup in a title from
        // outside has no effect.
        QCOMPARE(b.titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(b.descriptionLabel()->text(), QString("Dupont Marie\n01/02/2024 - 10:11"));
        // The id is read back out of the accessible description, so overwriting that text changes
        // the id: "4711" gives 4711, and text that is not a number gives 0.
        b.setAccessibleDescription(QStringLiteral("not a number"));
        QCOMPARE(b.getFicheId(), 0u);
        QPixmap red(32, 32);
        red.fill(Qt::red);
        b.setIcon(QIcon(red));
        // As with the text, the inherited icon stays empty and a label of the tile carries the
        // picture, scaled here from 32 to 20 pixels.
        QVERIFY(b.QPushButton::icon().isNull());
        QCOMPARE(b.iconLabel()->pixmap(Qt::ReturnByValue).size(), QSize(20, 20));
    }

    // Stage 1 is the one that sets the compare box: waiting disables it, and not waiting enables
    // it even if the constructor had disabled it. In the other rows the box keeps the state given
    // to the constructor, whatever the waiting flag says.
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
        // Stages without a colour of their own, here 3, 7 and -1, still get the full sheet, with
        // an empty colour.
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
        // Gives the tile a sheet beforehand, so that a merge would leave pink in the compared
        // text.
        b.setStyleSheet(QStringLiteral("QWidget{color: pink;}"));
        b.setAvancement(avancement, waiting);
        QCOMPARE(b.styleSheet(), sheet(colour)); // replaced, not merged
        QCOMPARE(b.compareBox()->isEnabled(), compareAfter);
    }

    // Stage 2 does not touch the box, so what stage 1 with waiting disabled stays disabled on the
    // same tile.
    void waitingThenShippedKeepsBoxDisabled()
    {
        FicheButton b(true);
        b.setAvancement(1, true);
        b.setAvancement(2, false);
        QVERIFY(!b.compareBox()->isEnabled());
    }

    // The signal follows a change of state, not the call: setting the value the box already has
    // emits nothing.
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
        // Set before the spy exists, so the signal this may emit is not counted.
        b.setCompareChecked(initial);
        QSignalSpy toggled(&b, &FicheButton::compareToggled);
        b.setCompareChecked(set);
        QCOMPARE(toggled.count(), emitted);
        // The signal carries the tile itself. Rows that expect no signal have an empty list, where
        // at(0) would be out of range.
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
        // Six pixels from the left edge at half height lands on the check mark's square. The tile
        // around the box must not take this click as its own.
        QTest::mouseClick(b.compareBox(), Qt::LeftButton, {}, QPoint(6, b.compareBox()->height() / 2));
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(ids.count(), 0);
        // The same tile clicked outside the box sends its id, which shows that the silence before
        // came from the box.
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(b.width() - 10, 10));
        QCOMPARE(ids.count(), 1);
        QCOMPARE(ids.at(0).at(0).toUInt(), 12u);
    }

    // The tile as the list shows it, under the program's style sheet and faces: its texts in
    // Gotham at 9 pt, whatever the sheets around give. The states after the first are set on
    // the shown tile, each new sheet laying its widgets out anew.
    void look_data()
    {
        QTest::addColumn<QList<QPoint>>("states"); // avancement, waiting (0 or 1), in order
        QTest::newRow("draft") << QList<QPoint>{{0, 0}};
        QTest::newRow("sent, waiting for a lab user") << QList<QPoint>{{1, 1}};
        QTest::newRow("shipped after waiting") << QList<QPoint>{{1, 1}, {2, 0}};
        QTest::newRow("closed after a draft") << QList<QPoint>{{0, 0}, {3, 0}};
    }
    void look()
    {
        QFETCH(QList<QPoint>, states);
        const QString before = qApp->styleSheet();
        qApp->setStyleSheet(QString::fromLatin1(Startup::STYLE_SHEET));
        // QVERIFY and QCOMPARE return from the slot when they fail, so the guard restores the
        // sheet on those paths too. It is declared before the list, so the list and its tile are
        // destroyed first.
        const auto restore = qScopeGuard([&] { qApp->setStyleSheet(before); });
        QWidget list;
        list.setFixedSize(FicheButton::WIDTH + 20, FicheButton::HEIGHT + 20);
        auto* b = new FicheButton(true);
        // The list owns the tile from here on and deletes it when it leaves scope.
        b->setParent(&list);
        b->move(10, 10);
        b->setFicheId(1234);
        QPixmap cloud(32, 32);
        cloud.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is copied into an icon.
            QPainter p(&cloud);
            p.setBrush(QColor(1, 130, 180));
            p.setPen(Qt::NoPen);
            p.drawEllipse(2, 8, 28, 18);
        }
        b->setIcon(QIcon(cloud));
        b->setText(QStringLiteral("Fiche : 1234"));
        b->setDescription(QString::fromUtf8("Patient : Lefèvre-Dumont Hélène\nAvec : Laboratoire Dentaire du "
                                            "Parc\nCréée le : 01/02/2024 - 10:11"));
        b->setAvancement(states.first().x(), states.first().y() != 0);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The first state was set before the list was shown, so this starts at 1. Running the
        // events lets the new sheet's layout take effect before the next state or the picture.
        for (int i = 1; i < states.size(); ++i) {
            b->setAvancement(states.at(i).x(), states.at(i).y() != 0);
            QCoreApplication::processEvents();
        }
        // Checking the fonts first reports a wrong face or size by name, before it could show up
        // as a mere difference in the image.
        for (QWidget* text : {static_cast<QWidget*>(b->titleLabel()), static_cast<QWidget*>(b->descriptionLabel()),
                              static_cast<QWidget*>(b->compareBox())}) {
            QCOMPARE(text->font().family(), QStringLiteral("Gotham"));
            QCOMPARE(text->font().pointSizeF(), 9.0);
        }
        GOLDEN_COMPARE(b->grab().toImage(), QStringLiteral("tile-") + GoldenImage::nameOf(QTest::currentDataTag()));
    }
};

QTEST_MAIN(TestFicheButton)
#include "tst_fichebutton.moc"
