// Filling the window from the record: who sees what in which progress state, the delivery
// date rule, the stored order left alone, and the sizes that follow the window.

#include "casefixture.h"
#include "fiche_form.h"
#include "toothselectionwidget.h"
#include "tovik_globals.h"

#include <QSignalSpy>

using CaseFixture::Env;

class TestFicheFill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void roleAndState_data();
    void roleAndState();
    void openingNeverRewritesTheOrder_data();
    void openingNeverRewritesTheOrder();
    void deliveryDate_data();
    void deliveryDate();
    void headerAndPatient();
    void labOwnOrderFormHidesProduction();
    void noContourDisablesZoneModes();
    void referenceToothMessage();
    void sizesFollowTheWindow_data();
    void sizesFollowTheWindow();

private:
    std::unique_ptr<Env> env;
};

void TestFicheFill::initTestCase()
{
    env = std::make_unique<Env>();
    QVERIFY2(env->ok(), qPrintable(env->error()));
}

void TestFicheFill::init()
{
    // This resets to the default role, the practice. Tests that need a laboratory call
    // env->reset(true) themselves before they insert a record.
    env->reset();
}

void TestFicheFill::cleanupTestCase()
{
    env.reset();
}

namespace {
// Company 700, user 57 (Env::reset); another lab 801, another user 91, another practice 650.
constexpr uint kUs = 700, kMe = 57, kOtherLab = 801, kOtherUser = 91, kOtherPractice = 650;
// The texts are compared character by character, line breaks included. kShipped is kArchive with
// three more lines. None of the rows sets its date, so it depends on the fixture's data.
const QString kSend = QStringLiteral("ENVOYER\n________");
const QString kFinish = QStringLiteral("TERMINER\n________\n\n");
const QString kArchive = QStringLiteral("ARCHIVER\n________\n\n");
const QString kShipped = QStringLiteral("ARCHIVER\n________\n\nCommande\nexpédiée le\n02.04.2024");
} // namespace

void TestFicheFill::roleAndState_data()
{
    // The first seven columns describe the record and who looks at it, the rest what the window
    // must show. As newRow() takes the values by position, a new column needs a value at the same
    // place in each row.
    QTest::addColumn<bool>("lab");
    QTest::addColumn<int>("avancement");
    QTest::addColumn<uint>("idCloudFiche");
    QTest::addColumn<uint>("sender"); // idCloudSociete
    QTest::addColumn<uint>("target"); // idCloudSociete2
    QTest::addColumn<uint>("taker");  // idCloudUser2
    QTest::addColumn<int>("send");
    QTest::addColumn<bool>("valVisible");
    QTest::addColumn<bool>("valEnabled");
    QTest::addColumn<QString>("valText");
    QTest::addColumn<bool>("editable");  // order controls, age, sex
    QTest::addColumn<bool>("patient");   // butPatient enabled
    QTest::addColumn<bool>("addPhotos"); // butAddContext shown
    QTest::addColumn<bool>("chartClicks");
    QTest::addColumn<QString>("labTitle");

    // Practice.
    QTest::newRow("practice, in preparation") << false << 0 << 0u << kUs << kOtherLab << 0u << 0 << true << true
                                              << kSend << true << true << true << true << "Laboratoire";
    // State 0 with a cloud number is an order that came back. The send button is hidden and the
    // order controls are locked, yet clicks on the production chart still change the teeth.
    QTest::newRow("practice, returned order on the cloud")
        << false << 0 << 4412u << kUs << kOtherLab << 0u << 1 << false << true << kSend << false << false << false
        << true << "Laboratoire";
    QTest::newRow("practice, sent") << false << 1 << 4412u << kUs << kOtherLab << 0u << 0 << true << false << ""
                                    << false << false << false << false << "Laboratoire";
    // Once shipped, the practice can archive the order. The laboratory sees the same text in its
    // own shipped row, but on a disabled button.
    QTest::newRow("practice, shipped") << false << 2 << 4412u << kUs << kOtherLab << kOtherUser << 0 << true << true
                                       << kShipped << false << false << false << false << "Laboratoire";
    QTest::newRow("practice, closed") << false << 3 << 4412u << kUs << kOtherLab << kOtherUser << 0 << true << false
                                      << "TERMINER" << false << false << false << false << "Laboratoire";
    QTest::newRow("practice, sent outside the cloud") << false << 4 << 0u << kUs << 0u << 5u << 0 << true << true
                                                      << kArchive << false << false << false << false << "Laboratoire";
    // The number is 2^32 - 2, the second largest value of a 32-bit uint. Together with send = 2 it
    // marks a record from an export file: its send button is hidden, and the export action checked
    // in roleAndState() is disabled.
    QTest::newRow("practice, from an export file") << false << 0 << 4294967294u << kUs << 0u << 0u << 2 << false << true
                                                   << kSend << false << false << false << true << "Laboratoire";
    // Laboratory.
    QTest::newRow("lab, own record in preparation") << true << 0 << 0u << kUs << 0u << 0u << 0 << false << true << kSend
                                                    << true << true << true << true << "Laboratoire";
    // The three laboratory rows in state 1 differ only in the taker. With 0 the button is hidden,
    // with the user's own number it offers to finish, and with a colleague's number it is visible
    // but disabled and without text.
    QTest::newRow("lab, new order not accepted") << true << 1 << 4412u << kOtherPractice << kUs << 0u << 1 << false
                                                 << false << "" << false << false << false << false << "Praticien";
    QTest::newRow("lab, order accepted by me") << true << 1 << 4412u << kOtherPractice << kUs << kMe << 1 << true
                                               << true << kFinish << false << false << false << false << "Praticien";
    QTest::newRow("lab, order accepted by a colleague")
        << true << 1 << 4412u << kOtherPractice << kUs << kOtherUser << 1 << true << false << "" << false << false
        << false << false << "Praticien";
    QTest::newRow("lab, shipped") << true << 2 << 4412u << kOtherPractice << kUs << kMe << 1 << true << false
                                  << kShipped << false << false << false << false << "Praticien";
    QTest::newRow("lab, closed by the sender")
        << true << 3 << 4412u << kOtherPractice << kUs << kMe << 1 << true << false << "TERMINER" << false << false
        << false << false << "Praticien";
    // Here the sender is the user's own company. The window therefore looks as it does for a
    // practice in state 4, with "Laboratoire" as the title.
    QTest::newRow("lab, sent outside the cloud") << true << 4 << 0u << kUs << 0u << 5u << 0 << true << true << kArchive
                                                 << false << false << false << false << "Laboratoire";
}

void TestFicheFill::roleAndState()
{
    QFETCH(bool, lab);
    QFETCH(int, avancement);
    QFETCH(uint, idCloudFiche);
    QFETCH(uint, sender);
    QFETCH(uint, target);
    QFETCH(uint, taker);
    QFETCH(int, send);
    QFETCH(bool, valVisible);
    QFETCH(bool, valEnabled);
    QFETCH(QString, valText);
    QFETCH(bool, editable);
    QFETCH(bool, patient);
    QFETCH(bool, addPhotos);
    QFETCH(bool, chartClicks);
    QFETCH(QString, labTitle);
    // init() has already reset the environment to the practice, so the role of the row is set
    // here, before the record is inserted and the window opened.
    env->reset(lab);
    FicheSeed seed;
    seed.avancement = uint(avancement);
    seed.idCloudFiche = idCloudFiche;
    seed.idCloudSociete = sender;
    seed.idCloudSociete2 = target;
    seed.idCloudUser2 = taker;
    seed.idCloudUser1 = kMe;
    seed.send = uint(send);
    seed.nom_societe1 = "Cabinet Sud";
    seed.nom_societe2 = "Labo Nord";
    // labOwnOrderFormHidesProduction() leaves this field at its default and gets a window with
    // customCommand set. These rows clear it and test the ordinary form.
    seed.VARCHAR1.clear();
    const uint id = env->insert(CaseFixture::record(seed));
    auto w = env->openFully(id);
    QVERIFY(w);
    Ui_fiche* ui = w->ui;
    // isHidden() reports the widget's own flag, whereas isVisible() would also depend on its
    // parents being shown. The test thus reads what the window decided for the button itself.
    QCOMPARE(!ui->butVal->isHidden(), valVisible);
    QCOMPARE(ui->butVal->isEnabled(), valEnabled);
    QCOMPARE(ui->butVal->text(), valText);
    QCOMPARE(ui->frame_5->isEnabled(), editable);
    QCOMPARE(ui->frameTypeCommande->isEnabled(), editable);
    QCOMPARE(ui->widTypeCommande->isEnabled(), editable);
    QCOMPARE(ui->comboAge->isEnabled(), editable);
    QCOMPARE(ui->comboSexe->isEnabled(), editable);
    // The note depends on the state alone and not on the editable column. In the returned order,
    // state 0 with a cloud number, it stays writable while the order controls are locked.
    QCOMPARE(ui->noteCommande->isReadOnly(), avancement != 0);
    QCOMPARE(ui->butPatient->isEnabled(), patient);
    QCOMPARE(ui->butPatient->isFlat(), !patient);
    QCOMPARE(!ui->butAddContext->isHidden(), addPhotos);
    QCOMPARE(!ui->butDeleteContext->isHidden(), addPhotos);
    QCOMPARE(ui->labelLabo->text(), labTitle);
    QCOMPARE(ui->butCollaborateur->text(),
             labTitle == "Praticien" ? QStringLiteral("Cabinet Sud") : QStringLiteral("Labo Nord"));
    // This applies to two rows: the returned order with send = 1, where the export must be
    // possible, and the record from an export file with send = 2, where it must not.
    if (avancement == 0 && idCloudFiche != 0)
        QCOMPARE(w->actionExportFiche->isEnabled(), send != 2);

    // A click on the production chart changes the teeth only while clicks are accepted.
    const QByteArray before = env->column(id, "listeDents").toByteArray();
    ToothSelectionWidget* chart = w->selectionDentsProduction;
    const QPoint at = CaseFixture::toothPoint(chart, 33);
    // A negative x would mean that no point was found for the tooth, and the click would then miss
    // the chart. Rows that expect no change would pass without testing anything.
    QVERIFY(at.x() >= 0);
    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, at);
    // The column is read again from the database, so an accepted click must have been stored at
    // once, without any saving step in between.
    QCOMPARE(env->column(id, "listeDents").toByteArray() != before, chartClicks);
}

void TestFicheFill::openingNeverRewritesTheOrder_data()
{
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QByteArray>("raw"); // stored as it is when not empty
    QTest::addColumn<bool>("removable");
    // The first item decides the kind: "1" and "11" open as fixed, "2" and "22" as removable. An
    // empty list or an unknown code such as "5" opens as fixed too, but the stored column must
    // stay as it was.
    QTest::newRow("empty") << QStringList() << QByteArray() << false;
    QTest::newRow("fixed, complete") << QStringList{"1", "Zircone", "A2"} << QByteArray() << false;
    QTest::newRow("fixed, minimum") << QStringList{"11"} << QByteArray() << false;
    QTest::newRow("removable, complete") << QStringList{"2", "Résine"} << QByteArray() << true;
    QTest::newRow("removable, minimum") << QStringList{"22"} << QByteArray() << true;
    QTest::newRow("unknown code") << QStringList{"5"} << QByteArray() << false;
    // A list announcing 400 million items in a few bytes opens as no order form.
    QTest::newRow("hostile count") << QStringList() << QByteArray::fromHex("17d78400000000020032") << false;
}

void TestFicheFill::openingNeverRewritesTheOrder()
{
    QFETCH(QStringList, order);
    QFETCH(QByteArray, raw);
    QFETCH(bool, removable);
    FicheSeed seed;
    seed.order = order;
    QVariantMap row = CaseFixture::record(seed);
    // With an empty list the column is replaced by the raw bytes of the row, which may be empty
    // themselves. In rows that give a list, raw is ignored.
    if (order.isEmpty())
        row.insert("typeCommande", raw);
    const uint id = env->insert(row);
    const QByteArray stored = env->column(id, "typeCommande").toByteArray();
    auto w = env->openFully(id);
    QVERIFY(w);
    QCOMPARE(w->typeProthese, removable ? 1 : 0);
    QCOMPARE(w->ui->rbAdjointe->isChecked(), removable);
    QCOMPARE(w->ui->rbConjointe->isChecked(), !removable);
    // Opening sets the radio buttons, which could trigger the saving of an order as if the user
    // had chosen it. Both the database column and the window's copy must still equal the bytes
    // read before.
    QCOMPARE(env->column(id, "typeCommande").toByteArray(), stored);
    QCOMPARE(w->typeCommande, stored);
}

void TestFicheFill::deliveryDate_data()
{
    QTest::addColumn<int>("avancement");
    QTest::addColumn<int>("daysAhead"); // -1000: no date
    QTest::addColumn<int>("storedAhead");
    // In preparation, a date less than a day ahead is moved to one day from now, so yesterday is
    // stored as tomorrow. Two days ahead is kept, and once the order is sent even a past date
    // stays.
    QTest::newRow("yesterday") << 0 << -1 << 1;
    QTest::newRow("tomorrow") << 0 << 1 << 1;
    QTest::newRow("two days ahead") << 0 << 2 << 2;
    QTest::newRow("none") << 0 << -1000 << -1000;
    QTest::newRow("yesterday, sent") << 1 << -1 << -1;
}

void TestFicheFill::deliveryDate()
{
    QFETCH(int, avancement);
    QFETCH(int, daysAhead);
    QFETCH(int, storedAhead);
    FicheSeed seed;
    seed.avancement = uint(avancement);
    seed.idCloudFiche = avancement ? 4412 : 0;
    const QDate today = QDate::currentDate();
    seed.dateDeliver = daysAhead == -1000 ? QDateTime() : QDateTime(today.addDays(daysAhead), QTime(0, 0));
    QVariantMap row = CaseFixture::record(seed);
    if (daysAhead == -1000)
        row.insert("dateDeliver", QVariant(QVariant::DateTime));
    const uint id = env->insert(row);
    auto w = env->openFully(id);
    QVERIFY(w);
    const QVariant column = env->column(id, "dateDeliver");
    if (storedAhead == -1000) {
        QVERIFY(column.isNull());
        QVERIFY(!w->dateDeliver.isValid());
        QVERIFY(w->ui->labelDateLivrTitre->isHidden());
        return;
    }
    QCOMPARE(column.toDateTime().date(), today.addDays(storedAhead));
    // For yesterday and tomorrow the window holds the present time plus one day, not midnight. The
    // ten minutes allowed cover the time between opening the window and this check.
    if (avancement == 0 && daysAhead < 2)
        QVERIFY(qAbs(w->dateDeliver.secsTo(QDateTime::currentDateTime().addDays(1))) < 600);
}

void TestFicheFill::headerAndPatient()
{
    FicheSeed seed;
    // Sex and age share one number: 1007 is shown as "Feminin" and age 7. Filling the two widgets
    // must not write the number back changed, which is why the column is checked as well.
    seed.sexe_age = 1007;
    // The tag in the name must appear as plain characters on the button. For the order number the
    // test asks for Qt::PlainText, since a label left on automatic detection could take such text
    // as markup.
    seed.nom = "Lefèvre <b>";
    seed.prenom = "Hélène";
    const uint id = env->insert(CaseFixture::record(seed));
    auto w = env->openFully(id);
    QVERIFY(w);
    QCOMPARE(w->ui->labNumFiche->text(), QString::number(id));
    QCOMPARE(w->ui->labDate->text(),
             seed.date_creation.toLocalTime().toString(Tovik_Globals::DATE_FORMAT + " - hh:mm"));
    QCOMPARE(w->ui->butPatient->text(), QStringLiteral("Hélène Lefèvre <b>"));
    QCOMPARE(w->ui->comboSexe->currentText(), QStringLiteral("Feminin"));
    QCOMPARE(w->ui->comboAge->text(), QStringLiteral("7"));
    QCOMPARE(env->column(id, "sexe_age").toUInt(), 1007u);
    QCOMPARE(w->ui->numBonCommande->text(), QStringLiteral("BC-2024-0317"));
    QCOMPARE(w->ui->numBonCommande->textFormat(), Qt::PlainText);
    QVERIFY(!w->ui->numBonCommande->isHidden());
    QVERIFY(!w->ui->tbShowShadeComment->isHidden());
    QCOMPARE(w->ui->gbTeintier->title(), QStringLiteral("Alpha"));
    QCOMPARE(w->ui->toolBox->currentIndex(), 1); // a production tooth is set
    QVERIFY(w->ui->ButqualtieB->isChecked());
    QVERIFY(!w->ui->ButqualtieA->isChecked());
    QCOMPARE(w->selectionDentReference->getSelectedTeeth(), QList<int>{21});
    QCOMPARE(w->selectionDentsProduction->getSelectedTeeth(), (QList<int>{11, 21}));
    QCOMPARE(w->nbZones, 0);
    QVERIFY(w->ui->butEcartsTeinte->isEnabled());

    // Nothing given: empty sex item and age field, no comment button, analysis tab.
    FicheSeed bare;
    bare.sexe_age = 0;
    // With this value the window opens on page 0, while the default of the seed opens it on page 1
    // with the production teeth.
    bare.id_dent = 21;
    bare.VARCHAR1.clear();
    auto b = env->openFully(env->insert(CaseFixture::record(bare)));
    QVERIFY(b);
    QCOMPARE(b->ui->comboSexe->currentIndex(), 0);
    QCOMPARE(b->ui->comboAge->text(), QString());
    QVERIFY(b->ui->tbShowShadeComment->isHidden());
    QVERIFY(b->ui->numBonCommande->isHidden());
    QCOMPARE(b->ui->toolBox->currentIndex(), 0);
}

void TestFicheFill::labOwnOrderFormHidesProduction()
{
    env->reset(true);
    FicheSeed seed;
    seed.avancement = 1;
    seed.idCloudFiche = 4412;
    // 700 and 57 are the company and the user of the environment, so this is an order accepted by
    // the present user. The production page is thus closed because of the order form and not
    // because a colleague holds the order.
    seed.idCloudSociete2 = 700;
    seed.idCloudUser2 = 57;
    auto w = env->openFully(env->insert(CaseFixture::record(seed)));
    QVERIFY(w);
    QVERIFY(w->customCommand);
    QCOMPARE(w->ui->toolBox->currentIndex(), 0);
    QVERIFY(!w->ui->toolBox->isTabEnabled(1));
}

void TestFicheFill::noContourDisablesZoneModes()
{
    FicheSeed seed;
    QVariantMap row = CaseFixture::record(seed);
    // The stored contour is valid but has 50 pixels, fewer than the window accepts. It must be
    // dropped completely, so nbPixels ends at 0 and not at 50, and the buttons that need a contour
    // are disabled.
    resultSnake tiny{};
    tiny.nbPixels = 50;
    for (int i = 0; i < 50; ++i)
        tiny.points[i] = snakePixel{quint16(200), quint16(150 + i)};
    row.insert("typeContour", MeasurementBuilder::encodeContour(tiny));
    auto w = env->openFully(env->insert(row));
    QVERIFY(w);
    // The casts give the list a single element type, without which the range-for could not deduce
    // it from buttons of different classes.
    for (QWidget* b : {static_cast<QWidget*>(w->ui->but1zone), static_cast<QWidget*>(w->ui->but3zones),
                       static_cast<QWidget*>(w->ui->but9zones), static_cast<QWidget*>(w->ui->butMultizone),
                       static_cast<QWidget*>(w->ui->ButqualtieA), static_cast<QWidget*>(w->ui->ButqualtieB),
                       static_cast<QWidget*>(w->ui->ButqualtieC), static_cast<QWidget*>(w->ui->butTranslu)})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    QCOMPARE(int(w->contour->nbPixels), 0);
}

void TestFicheFill::referenceToothMessage()
{
    FicheSeed seed;
    // With this value the window has no reference tooth to work with and asks for one. The plain
    // 21 in headerAndPatient() is used for a record without a production tooth.
    seed.id_dent = 2100;
    auto w = env->openFully(env->insert(CaseFixture::record(seed)));
    QVERIFY(w);
    QCOMPARE(w->ui->labelCommande->text(),
             QStringLiteral("Veuillez sélectionner une dent de référence dans l'onglet d'analyse."));
}

void TestFicheFill::sizesFollowTheWindow_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<bool>("large");
    // The spacing steps are checked at their edges: 32 from a width of 1750, 16 from 1650, 8 below
    // that. Less than 1500 in width or 750 in height gives the small layout with spacing 2, so
    // 1499 x 2000 is small despite its height.
    QTest::newRow("1750 x 750") << QSize(1750, 750) << 32 << true;
    QTest::newRow("1749 x 750") << QSize(1749, 750) << 16 << true;
    QTest::newRow("1650 x 750") << QSize(1650, 750) << 16 << true;
    QTest::newRow("1649 x 750") << QSize(1649, 750) << 8 << true;
    QTest::newRow("1500 x 749") << QSize(1500, 749) << 2 << false;
    QTest::newRow("1499 x 2000") << QSize(1499, 2000) << 2 << false;
}

void TestFicheFill::sizesFollowTheWindow()
{
    QFETCH(QSize, window);
    QFETCH(int, spacing);
    QFETCH(bool, large);
    auto w = env->openFully(env->insert(CaseFixture::record(FicheSeed())));
    QVERIFY(w);
    w->resize(window);
    // The window system may apply the new size later, so the test waits for it. resizeImages() is
    // then called directly, and the checks do not depend on when the window reacts to the
    // resizing.
    QTRY_COMPARE(w->size(), window);
    w->resizeImages();
    QCOMPARE(w->ui->gridLayout_12->spacing(), spacing);
    QCOMPARE(w->ui->widgContextPictures->maximumWidth(), large ? 600 : 427);
    QCOMPARE(w->ui->ContextBut_visage->size(), large ? QSize(295, 158) : QSize(210, 155));
    QVERIFY(w->selectionDentsProduction->width() <= (large ? 600 : 427));
    QVERIFY(w->selectionDentsProduction->height() <= (large ? 220 : 175));
    // The chart is fitted into the box, 600 x 220 or 427 x 175, so it may not exceed it and must
    // touch it in at least one direction. Which one it is depends on the chart's proportions.
    QVERIFY(w->selectionDentsProduction->width() == (large ? 600 : 427)
            || w->selectionDentsProduction->height() == (large ? 220 : 175));
    // The loading bar in the middle: 1000 x 600 gives (334, 285, 333, 30).
    w->resize(1000, 600);
    QTRY_COMPARE(w->size(), QSize(1000, 600));
    w->resizeImages();
    // The bar is a third of the width, 1000 / 3 = 333, and the remaining 667 pixels split into 334
    // on the left and 333 on the right. Vertically, (600 - 30) / 2 = 285.
    QCOMPARE(w->loadingBar->geometry(), QRect(334, 285, 333, 30));
}

// This defines a main() of its own, so the file has to be built as a program separate from the
// display tests.
QTEST_MAIN(TestFicheFill)
#include "tst_fiche_fill.moc"
