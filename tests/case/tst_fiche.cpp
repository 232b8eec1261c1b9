// The case window as an object: its form, lifetime, loading state and the loading of a record.

#include "casefixture.h"
#include "fiche_form.h"
#include "image.h"
#include "modalcloser.h"
#include "toothselectionwidget.h"

#include <QGraphicsView>
#include <QSignalSpy>

using CaseFixture::Env;

// Window tests that build a fresh fiche from one shared Env and then read its public members, its
// Ui_fiche form and the test database. A slot named x_data fills the table whose rows run through
// slot x. The first half works on bare windows from env->window(). The second half stores a row
// with env->insert() and loads it with env->open() or fiche::connect().
class TestFiche : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void widgetTree_data();
    void widgetTree();
    void tabOrder();
    void initialStates();
    void loadingState();
    void loadingBarSteps();
    void distanceUnit_data();
    void distanceUnit();
    void manyWindowsBuiltAndDestroyed();
    void viewOnlyMode_data();
    void viewOnlyMode();
    void closeAsksTheMainWindow();
    void closeEventIsRefused();

    void varchar1_data();
    void varchar1();
    void recordLoadsIntoMembers_data();
    void recordLoadsIntoMembers();
    void productionTeethAsStored_data();
    void productionTeethAsStored();
    void labOrderNumberMeansCustomOrderForm_data();
    void labOrderNumberMeansCustomOrderForm();
    void missingOrInvalidIdIsRefused();
    void errorBoxes_data();
    void errorBoxes();
    void senderIdsOfARecordInPreparation_data();
    void senderIdsOfARecordInPreparation();
    void truncatedPlanesAreDetected();

private:
    // Null until initTestCase() has run. It is released in cleanupTestCase(), while the
    // application object still exists, instead of waiting for the test object's destructor.
    std::unique_ptr<Env> env;
};

void TestFiche::initTestCase()
{
    // When this check fails, Qt Test runs none of the test functions, so they may use env without
    // testing it.
    env = std::make_unique<Env>();
    QVERIFY2(env->ok(), qPrintable(env->error()));
}

void TestFiche::init()
{
    // Qt Test calls init() before each data row as well as before each plain test, so a row cannot
    // see the records or preferences left by the row before it.
    env->reset();
}

void TestFiche::cleanupTestCase()
{
    env.reset();
}

// ---- The form -------------------------------------------------------------------------------

void TestFiche::widgetTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    struct Row
    {
        const char* name;
        const char* cls;
        const char* text;
        const char* tip;
    };
    // An empty text stands for two cases, a widget whose text is empty and a class that has no
    // text property, because widgetTree() reads the property by name. The title of a group box,
    // for instance, is not covered by that column.
    const Row rows[] = {
        {"mainwidget", "QWidget", "", ""},
        {"label_4", "QLabel", "N° Cas", ""},
        {"labNumFiche", "QLabel", "", "Numéro de cas"},
        {"label_7", "QLabel", "Date / Heure", ""},
        {"labDate", "QLabel", "", "Date création"},
        {"labelPatient", "QLabel", "Patient", ""},
        {"butPatient", "QPushButton", "", ""},
        {"labelLabo", "QLabel", "Laboratoire", ""},
        {"butCollaborateur", "QPushButton", "", ""},
        {"labelAge", "QLabel", "Age", ""},
        {"comboAge", "QLineEdit", "", ""},
        {"labelSexe", "QLabel", "Genre", ""},
        {"labNumBonCommande", "QLabel", "N° Bon commande", ""},
        {"numBonCommande", "QLabel", "", ""},
        {"labelDateLivrTitre", "QLabel", "Date livraison", ""},
        {"labelDatelivraison", "QLabel", "", ""},
        {"tbShowShadeComment", "QToolButton", "", ""},
        {"butSaveFiche", "QToolButton", "", "Exporter fiche"},
        {"butVal", "QToolButton", "", "Valider"},
        {"butContour", "QToolButton", "...", "Retouche contour"},
        {"butTranslu", "QToolButton", "", "Translucidité"},
        {"butAnalyseBlWh", "QToolButton", "...", "Luminosité / Contraste"},
        {"butMeasuring", "QToolButton", "...", "Mesure"},
        {"butEcartsTeinte", "QToolButton", "...", "Ajustement couleur"},
        {"tbDummy", "QToolButton", "...", ""},
        {"imageCommande", "QGraphicsView", "", ""},
        {"butImage", "QToolButton", "", "Image dent"},
        {"but1zone", "QToolButton", "", "1 zone"},
        {"but3zones", "QToolButton", "", "3 zones"},
        {"but9zones", "QToolButton", "", "9 zones"},
        {"butMultizone", "QToolButton", "", "Multizones"},
        {"tbSelectTeintier", "QToolButton", "", "Teintier"},
        {"dialAvgMultizone", "QDial", "", ""},
        {"swColorTools", "QStackedWidget", "", ""},
        {"gbTeintier", "QGroupBox", "", ""},
        {"labMultiZoneShadeClicked", "QLabel", "", ""},
        {"labelEchelle", "QLabel", "", ""},
        {"rbToolLab", "QRadioButton", "Lab", ""},
        {"rbToolLch", "QRadioButton", "Lch", ""},
        {"labCIELL", "QLabel", "L", ""},
        {"labCIEAC", "QLabel", "a", ""},
        {"labCIEBH", "QLabel", "b", ""},
        {"tbEcartTeinteInfo", "QToolButton", "", ""},
        {"label_2", "QLabel", "Luminosité", ""},
        {"label_9", "QLabel", "Contraste", ""},
        {"hsLuminosite", "QSlider", "", ""},
        {"sbContraste", "QSpinBox", "50", ""},
        {"qlDistanceLabel", "QLabel", "Distance (mm)", ""},
        {"lcdMeasuredDistance", "QLCDNumber", "", ""},
        {"widReferenceToothSelect", "QWidget", "", "Veuillez sélectionner la dent de référence"},
        {"labelZonage_2", "QLabel", "Photos patient", ""},
        {"butDeleteContext", "QToolButton", "", "Supprimer photos patient"},
        {"butAddContext", "QToolButton", "", "Import photos patient"},
        {"ContextBut_visage", "QToolButton", "Visage", ""},
        {"contexteBut_sourire", "QToolButton", "Sourire", ""},
        {"contexteBut_ecart1", "QToolButton", "Écarteur 1", ""},
        {"contexteBut_ecart2", "QToolButton", "Écarteur 2", ""},
        {"pbContextQuota", "QProgressBar", "", ""},
        {"labelCommande", "QLabel", "", ""},
        {"labcommandeTeinte", "QLabel", "Stratification", ""},
        {"ButqualtieA", "QToolButton", "Faible", ""},
        {"ButqualtieB", "QToolButton", "Standard", ""},
        {"ButqualtieC", "QToolButton", "Forte", ""},
        {"labcommandeTrans", "QLabel", "Translucidité", ""},
        {"butTransMoins", "QToolButton", "", ""},
        {"butTransText", "QPushButton", "+0", ""},
        {"butTransPlus", "QToolButton", "", ""},
        {"cbTranslu", "QToolButton", "", ""},
        {"labcommandeTrans_2", "QLabel", "Observations", ""},
        {"noteCommande", "textEdit", "", ""},
        {"widProductionToothSelect", "QWidget", "", "Veuillez sélectionner la ou les dent(s) de production"},
        {"rbAdjointe", "QRadioButton", "Adjointe", ""},
        {"rbConjointe", "QRadioButton", "Conjointe", ""},
        {"frameTypeCommande", "QFrame", "", ""},
        {"frame_6", "QWidget", "", ""},
    };
    // Names and classes are plain ASCII. Texts and tooltips contain accents and the degree sign,
    // so they have to be decoded as UTF-8 to match the form.
    for (const Row& r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromLatin1(r.cls) << QString::fromUtf8(r.text)
                              << QString::fromUtf8(r.tip);
}

void TestFiche::widgetTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    auto w = env->window();
    // The search goes through the whole widget tree by object name, so moving a widget to another
    // container keeps its row passing, while renaming it fails here before the null pointer is
    // used.
    QWidget* child = w->findChild<QWidget*>(name);
    QVERIFY2(child, qPrintable(name));
    // The meta-object gives the exact class, not a base class: replacing a QLabel by a subclass
    // with its own Q_OBJECT would fail the row.
    QCOMPARE(QString::fromLatin1(child->metaObject()->className()), className);
    // QObject::property() gives an invalid variant for an unknown property, and toString() turns
    // that into an empty string. That is how a QDial matches its empty text.
    QCOMPARE(child->property("text").toString(), text);
    QCOMPARE(child->toolTip(), toolTip);
}

void TestFiche::tabOrder()
{
    auto w = env->window();
    // The twenty widgets whose relative order matters. Other widgets may sit between them in the
    // focus chain without breaking the test.
    const QStringList expected = {
        "butPatient",         "butCollaborateur",   "comboAge",          "comboSexe",
        "butDeleteContext",   "butAddContext",      "ContextBut_visage", "contexteBut_sourire",
        "contexteBut_ecart1", "contexteBut_ecart2", "ButqualtieA",       "ButqualtieB",
        "ButqualtieC",        "butTransMoins",      "butTransText",      "butTransPlus",
        "cbTranslu",          "noteCommande",       "butSaveFiche",      "butVal"};
    QStringList seen;
    QWidget* start = w->ui->butPatient;
    QWidget* it = start;
    // The focus chain is circular and also holds widgets that take no focus, hence the filter by
    // name. The body runs once before the condition because the walk begins on its own end marker.
    // It stops after a full turn or once twenty names are collected, so a missing widget ends in a
    // failed comparison and not in an endless loop.
    do {
        if (expected.contains(it->objectName()))
            seen << it->objectName();
        it = it->nextInFocusChain();
    } while (it != start && seen.size() < expected.size());
    QCOMPARE(seen, expected);
}

void TestFiche::initialStates()
{
    auto w = env->window();
    Ui_fiche* ui = w->ui;
    // The tool column and the zone bar each start with exactly one checked button.
    QVERIFY(ui->tbDummy->isChecked());
    // isHidden() reports an explicit hide. isVisible() would prove nothing here, as it is false
    // for every child of a window that has not been shown.
    QVERIFY(ui->tbDummy->isHidden());
    // With the hidden tbDummy holding the check, none of these four tools is active in a new
    // window.
    for (QToolButton* b : {ui->butTranslu, ui->butAnalyseBlWh, ui->butMeasuring, ui->butEcartsTeinte})
        QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
    QVERIFY(ui->butImage->isChecked());
    for (QToolButton* b : {ui->but1zone, ui->but3zones, ui->but9zones, ui->butMultizone})
        QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
    QCOMPARE(ui->comboSexe->count(), 3);
    QCOMPARE(ui->comboSexe->itemText(0), QString());
    QCOMPARE(ui->comboSexe->itemText(1), QStringLiteral("Feminin"));
    QCOMPARE(ui->comboSexe->itemText(2), QStringLiteral("Masculin"));
    // Translating the form a second time must replace the three entries of the combo box, not
    // append them again.
    ui->retranslateUi(ui->mainwidget->parentWidget());
    QCOMPARE(ui->comboSexe->count(), 3);
    // Two digits, and digits only.
    QTest::keyClicks(ui->comboAge, "4a57");
    QCOMPARE(ui->comboAge->text(), QStringLiteral("45"));
    // The view is fixed on a 400 by 400 scene, the same size as the imageZonage picture checked
    // below, and its scroll bars stay off.
    QCOMPARE(ui->imageCommande->sceneRect(), QRectF(0, 0, 400, 400));
    QCOMPARE(ui->imageCommande->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(ui->imageCommande->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(ui->imageCommande->scene(), w->scene);
    QCOMPARE(ui->swColorTools->currentIndex(), 0);
    QCOMPARE(ui->toolBox->currentIndex(), 0);
    QCOMPARE(ui->toolBox->tabText(0), QStringLiteral("Analyse"));
    QCOMPARE(ui->toolBox->tabText(1), QStringLiteral("Production"));
    QVERIFY(ui->dialAvgMultizone->isHidden());
    QVERIFY(ui->labAvgMultizone->isHidden());
    QCOMPARE(ui->dialAvgMultizone->value(), 2);
    QVERIFY(!w->measureLine->isVisible());
    QVERIFY(!w->ecartRect->isVisible());
    QVERIFY(!w->loadingBar->isVisible());
    // The photo quota in units of 1024 bytes. The quota row of recordLoadsIntoMembers_data()
    // depends on this value.
    QCOMPARE(w->contextQuotaKo, 10240.0);
    QVERIFY(!w->isOpened);
    QVERIFY(!w->visualisation);
    QVERIFY(!w->mesureEnPouces);
    // The export menu in its order.
    QMenu* menu = ui->butSaveFiche->menu();
    // Stops the test before the menu pointer is used in the loop below.
    QVERIFY(menu);
    QStringList actions;
    for (QAction* a : menu->actions())
        actions << a->text();
    QCOMPARE(actions, (QStringList{"PDF simple", "PDF détaillé", "Exporter la fiche"}));
    // Charts: reference in mode 0, production in mode 1, inside their containers.
    QCOMPARE(w->selectionDentReference->parentWidget(), ui->widReferenceToothSelect);
    QCOMPARE(w->selectionDentsProduction->parentWidget(), ui->widProductionToothSelect);
    QCOMPARE(fiche::Import_Export_PATH.endsWith(QStringLiteral("/CHROMALYNE/Import_Export")), true);
    // Pictures of the window's own.
    QCOMPARE(w->imageZonage->size(), QSize(400, 400));
    QCOMPARE(w->previewCommande->format(), QImage::Format_RGB32);
}

void TestFiche::loadingState()
{
    auto w = env->window();
    // The window must be on screen, since isVisible() on the loading bar is true only when its
    // ancestors are visible too.
    w->show();
    QSignalSpy inactive(w.get(), &fiche::setUiInactive);
    QSignalSpy active(w.get(), &fiche::setUiActive);

    // Stopping while not loading does nothing.
    w->loadingStopFiche(true);
    QCOMPARE(active.count(), 0);

    w->loadingStartFiche(true);
    // Starting with true hides the form and leaves it enabled. Starting with false, tested further
    // down, disables it and is undone by a stop with the same argument.
    QVERIFY(w->isLoading);
    QCOMPARE(inactive.count(), 1);
    QVERIFY(w->ui->mainwidget->isHidden());
    QVERIFY(w->ui->mainwidget->isEnabled());
    QVERIFY(w->loadingBar->isVisible());
    QCOMPARE(w->loadingBar->format(), QStringLiteral("Chargement..."));
    QCOMPARE(w->loadingBar->value(), 0);
    // overrideCursor() is null when no override is set. Falling back to the arrow then gives a
    // failed comparison instead of a crash.
    QCOMPARE(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
             Qt::WaitCursor);
    // Moves the bar off zero, so that a nested start that reset it would be noticed.
    w->loadingIncFiche(7);
    // A nested start changes nothing, not even the bar.
    w->loadingStartFiche(false);
    QCOMPARE(inactive.count(), 1);
    QCOMPARE(w->loadingBar->value(), 7);
    QVERIFY(w->ui->mainwidget->isEnabled());

    w->loadingStopFiche(true);
    QVERIFY(!w->isLoading);
    QCOMPARE(active.count(), 1);
    QVERIFY(!w->ui->mainwidget->isHidden());
    QVERIFY(!w->loadingBar->isVisible());
    QCOMPARE(w->loadingBar->format(), QString());
    // Override cursors form a stack. Had the nested start pushed a second one, the single stop
    // would have left it in place and this check would fail.
    QVERIFY(!QApplication::overrideCursor());
    // A second stop finds isLoading already false, so setUiActive is not emitted again and
    // listeners get one signal for one loading.
    w->loadingStopFiche(true);
    QCOMPARE(active.count(), 1);

    // Without hiding: the form is disabled, then enabled again.
    w->loadingStartFiche(false);
    QVERIFY(!w->ui->mainwidget->isEnabled());
    w->loadingStopFiche(false);
    QVERIFY(w->ui->mainwidget->isEnabled());
    QVERIFY(!QApplication::overrideCursor());

    // Outside the loading state a heartbeat only processes events.
    const int before = w->loadingBar->value();
    w->loadingIncFiche(5);
    QCOMPARE(w->loadingBar->value(), before);
}

// Checks the wrap of the bar: a step that would pass 100 restarts at 1, while a step landing
// exactly on 100 is kept. So 100 + 1 gives 1, and 99 + 1 gives 100.
void TestFiche::loadingBarSteps()
{
    auto w = env->window();
    w->loadingStartFiche(true);
    QProgressBar* bar = w->loadingBar;
    bar->setValue(100);
    w->loadingIncFiche(1);
    QCOMPARE(bar->value(), 1);
    bar->setValue(99);
    w->loadingIncFiche(1);
    QCOMPARE(bar->value(), 100);
    w->loadingIncFiche(1);
    QCOMPARE(bar->value(), 1);
    // The wait cursor belongs to the whole application, so leaving the loading state open would
    // carry it over into the tests that follow.
    w->loadingStopFiche(true);
}

// Preferences are key:value parts separated by semicolons. The rows fix that key and value are
// case sensitive and that a part with three fields is ignored, so prefMeasureUnit:inch:x falls
// back to millimetres, as does a missing key.
void TestFiche::distanceUnit_data()
{
    QTest::addColumn<QString>("preferences");
    QTest::addColumn<bool>("inches");
    QTest::newRow("none") << QString() << false;
    QTest::newRow("millimeter") << "prefAge:needed;prefMeasureUnit:millimeter" << false;
    QTest::newRow("inch") << "prefMeasureUnit:inch" << true;
    QTest::newRow("inch among others") << "prefAge:needed;prefMeasureUnit:inch;prefGenre:recommended" << true;
    QTest::newRow("capital I") << "prefMeasureUnit:Inch" << false;
    QTest::newRow("third part") << "prefMeasureUnit:inch:x" << false;
    QTest::newRow("key case") << "PrefMeasureUnit:inch" << false;
}

void TestFiche::distanceUnit()
{
    QFETCH(QString, preferences);
    QFETCH(bool, inches);
    // The first row leaves the preferences as env->reset() set them, which covers a user without a
    // stored unit.
    if (!preferences.isEmpty())
        env->setPreferences(preferences);
    // The window is built after the preferences are set, because the unit and its label are read
    // straight after construction with no further call.
    auto w = env->window();
    QCOMPARE(w->mesureEnPouces, inches);
    QCOMPARE(w->ui->qlDistanceLabel->text(),
             inches ? QStringLiteral("Distance (in)") : QStringLiteral("Distance (mm)"));
}

void TestFiche::manyWindowsBuiltAndDestroyed()
{
    // Under the sanitizers: twenty windows, each with its maps, built and freed in turn and
    // five alive at once.
    std::vector<std::unique_ptr<fiche>> alive;
    for (int i = 0; i < 20; ++i) {
        alive.push_back(env->window());
        // Writing to the maps makes the sanitizers check real accesses, and the different value
        // per window would reveal storage shared between two of them.
        alive.back()->maskDent.fill(quint8(i));
        alive.back()->lambdas.band(5).fill(quint16(i));
        // Dropping the three oldest at five alive mixes destruction with construction. This
        // happens at i = 4, 7, 10, 13, 16 and 19, so the windows left at the end are those of i =
        // 18 and 19.
        if (alive.size() == 5)
            alive.erase(alive.begin(), alive.begin() + 3);
    }
    // The survivors hold 18 and 19 in their maps, so the bound of 17 holds with room to spare.
    // Reading the last cell, (399, 399), also touches the far end of the map.
    for (const auto& w : alive)
        QVERIFY(w->lambdas.band(5).at(399, 399) >= 17);
    alive.clear();
    // Objects released with deleteLater() wait for an event loop. Delivering those events here
    // frees them inside this test, where a faulty destructor is reported against it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The export action needs both conditions: the window is editable and send is not 2. The rows
// cover the four combinations of mode with send 0 and 2.
void TestFiche::viewOnlyMode_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("send");
    QTest::addColumn<bool>("exportEnabled");
    QTest::newRow("view only") << true << 0 << false;
    QTest::newRow("editable") << false << 0 << true;
    QTest::newRow("editable, from an export file") << false << 2 << false;
    QTest::newRow("view only, from an export file") << true << 2 << false;
}

void TestFiche::viewOnlyMode()
{
    QFETCH(bool, on);
    QFETCH(int, send);
    QFETCH(bool, exportEnabled);
    auto w = env->window();
    // send is set before setVisualisation(), whose effect on the export action is what the row
    // then compares.
    w->send = quint8(send);
    w->setVisualisation(on);
    QCOMPARE(w->visualisation, on);
    QCOMPARE(w->ui->butContour->isEnabled(), !on);
    QCOMPARE(w->ui->butCollaborateur->isEnabled(), !on);
    // The button with the export menu follows the view-only mode alone. For an editable case with
    // send 2 it stays enabled while its export action is disabled.
    QCOMPARE(w->ui->butSaveFiche->isEnabled(), !on);
    QCOMPARE(w->ui->butCollaborateur->isFlat(), on);
    QCOMPARE(w->actionExportFiche->isEnabled(), exportEnabled);
}

// An editable window emits ficheClose with its record id and stays open, leaving the decision to
// whoever receives the signal. A view-only window emits the same signal and also closes itself.
void TestFiche::closeAsksTheMainWindow()
{
    auto w = env->window();
    // No record is loaded, so the id is set by hand to make the signal's argument recognisable.
    w->idFiche = 31;
    w->show();
    QSignalSpy closed(w.get(), &fiche::ficheClose);
    w->closeFiche();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).toUInt(), 31u);
    QVERIFY(w->isVisible());
    w->setVisualisation(true);
    w->closeFiche();
    QCOMPARE(closed.count(), 2);
    QVERIFY(!w->isVisible());
}

void TestFiche::closeEventIsRefused()
{
    auto w = env->window();
    w->idFiche = 8;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QSignalSpy closed(w.get(), &fiche::ficheClose);
    // QWidget::close() returns false when the close event is ignored. The window then stays
    // visible, and the request goes out once as ficheClose, as with closeFiche().
    QVERIFY(!w->close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(w->isVisible());
}

// ---- Loading a record ---------------------------------------------------------------------

void TestFiche::varchar1_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("comment");
    QTest::newRow("number and comment") << "numBonCommande:1234;shadeComment:A2 cervical"
                                        << "1234"
                                        << "A2 cervical";
    QTest::newRow("empty number") << "numBonCommande:"
                                  << ""
                                  << "";
    QTest::newRow("empty column") << ""
                                  << ""
                                  << "";
    // The second colon splits this part into three fields, so the whole part is dropped and the
    // comment comes out empty, not cut at the colon.
    QTest::newRow("comment with a colon") << "numBonCommande:77;shadeComment:see note: enamel"
                                          << "77"
                                          << "";
    // The semicolon ends the part whatever its meaning in the text: A2 is kept, and B1 becomes a
    // part without a key and is ignored.
    QTest::newRow("comment with a semicolon") << "numBonCommande:77;shadeComment:A2;B1"
                                              << "77"
                                              << "A2";
    QTest::newRow("number twice") << "numBonCommande:9;numBonCommande:10"
                                  << "10"
                                  << "";
    QTest::newRow("keys in the other order") << "shadeComment:B3;numBonCommande:5"
                                             << "5"
                                             << "B3";
    QTest::newRow("key case") << "NumBonCommande:5;shadecomment:B3"
                              << ""
                              << "";
    QTest::newRow("unknown key") << "other:1;numBonCommande:2"
                                 << "2"
                                 << "";
}

void TestFiche::varchar1()
{
    QFETCH(QString, text);
    QFETCH(QString, number);
    QFETCH(QString, comment);
    QString n, c;
    // parseVarchar1() is static and writes through its two pointers, so the parsing is first
    // tested without a window or a database.
    fiche::parseVarchar1(text, &n, &c);
    QCOMPARE(n, number);
    QCOMPARE(c, comment);

    // The same through a stored record.
    FicheSeed seed;
    seed.VARCHAR1 = text;
    const uint id = env->insert(CaseFixture::record(seed));
    auto w = env->open(id);
    QVERIFY(w);
    QCOMPARE(w->numBonCommande, number);
    QCOMPARE(w->shadeComment, comment);
}

// The packed numbers are split by the loader: id_dent 2111 is production tooth 21 and reference
// tooth 11, and sexe_age 2045 is sexe 2 and age 45. A quota of -1 means the row does not check the
// bar.
void TestFiche::recordLoadsIntoMembers_data()
{
    QTest::addColumn<uint>("idDent");
    QTest::addColumn<uint>("sexeAge");
    QTest::addColumn<int>("exigenceTrans");
    QTest::addColumn<bool>("newFormat");
    QTest::addColumn<int>("photoBytes");
    QTest::addColumn<int>("quota");
    QTest::newRow("new format") << 2111u << 2045u << -20 << true << 0 << -1;
    QTest::newRow("old format") << 1121u << 1042u << 30 << false << 0 << -1;
    QTest::newRow("custom translucency") << 4736u << 0u << -31 << true << 0 << -1;
    // Four photos of 1310720 bytes make 5242880 bytes, or 5120 units of 1024, which is 50 percent
    // of the 10240 in contextQuotaKo.
    QTest::newRow("half the photo quota") << 1121u << 1042u << 0 << true << 1310720 << 50;
}

void TestFiche::recordLoadsIntoMembers()
{
    QFETCH(uint, idDent);
    QFETCH(uint, sexeAge);
    QFETCH(int, exigenceTrans);
    QFETCH(bool, newFormat);
    QFETCH(int, photoBytes);
    QFETCH(int, quota);
    FicheSeed seed;
    seed.id_dent = idDent;
    seed.sexe_age = sexeAge;
    seed.exigenceTrans = exigenceTrans;
    seed.avancement = 1;
    seed.idCloudFiche = 4412;
    seed.idCloudUser1 = 57;
    seed.idCloudUser2 = 91;
    seed.idCloudSociete = 700;
    seed.idCloudSociete2 = 801;
    seed.nom_societe2 = QStringLiteral("Labo Sud");
    seed.send = 1;
    // Deliberately not in ascending order, so that a loader that sorted the teeth would fail the
    // comparison with dentsProduction.
    seed.teeth = {21, 22, 11};
    seed.contextPhotoBytes = photoBytes;
    MeasurementParams params;
    params.newFormat = newFormat;
    QVariantMap row = CaseFixture::record(seed, params);
    if (photoBytes > 0) {
        // Incompressible photos: the quota counts the decompressed bytes.
        for (int slot = 1; slot <= 4; ++slot)
            row.insert(QStringLiteral("contexte%1").arg(slot), qCompress(seed.contextPhoto(slot), 9));
    }
    const uint id = env->insert(row);
    auto w = env->open(id);
    QVERIFY(w);

    QCOMPARE(w->idFiche, id);
    QCOMPARE(w->idCloudFiche, 4412u);
    QCOMPARE(w->send, quint8(1));
    QCOMPARE(w->idUser, 1u);
    QCOMPARE(w->idCloudUser1, 57u);
    QCOMPARE(w->idCloudUser2, 91u);
    QCOMPARE(w->idCloudSociete, 700u);
    QCOMPARE(w->idCloudSociete2, 801u);
    QCOMPARE(w->nom_societe1, seed.nom_societe1);
    QCOMPARE(w->nom_societe2, QStringLiteral("Labo Sud"));
    QCOMPARE(w->nom, seed.nom);
    QCOMPARE(w->prenom, seed.prenom);
    QCOMPARE(w->date_creation, seed.date_creation);
    // Two QDateTime values are equal when they mean the same instant, even in different time
    // zones, so the UTC marking needs its own check.
    QCOMPARE(w->date_creation.timeSpec(), Qt::UTC);
    QCOMPARE(w->dateDeliver.date(), seed.dateDeliver.date());
    QCOMPARE(w->avancement, quint8(1));
    QCOMPARE(int(w->dentProduction), int(idDent / 100));
    QCOMPARE(int(w->dentReference), int(idDent % 100));
    QCOMPARE(w->exigence, quint8(seed.exigence));
    // The sign has to survive the load, as the rows contain -20 and -31. Reading the column as
    // unsigned would break them.
    QCOMPARE(int(w->exigenceTrans), exigenceTrans);
    QCOMPARE(w->note_commande, seed.note_commande);
    QCOMPARE(int(w->sexe), int(sexeAge / 1000));
    QCOMPARE(int(w->age), int(sexeAge % 1000));
    QCOMPARE(w->dentsProduction, (QList<int>{21, 22, 11}));
    QCOMPARE(w->listeDents, seed.listeDents());
    QCOMPARE(w->couleurMoignon, seed.couleurMoignon);
    QCOMPARE(w->typeCommande, seed.typeCommande());
    QCOMPARE(w->version, seed.version);
    QCOMPARE(w->isIntensityLambdas, newFormat);
    QCOMPARE(w->photo_dent.size(), Analysis::PhotoBlobSize);
    // The column holds compressed planes, and the member holds them decompressed, so the length is
    // compared with the raw size.
    QCOMPARE(w->carte_dent.size(), Analysis::PlanesBlobSize);
    QCOMPARE(w->contexte1, seed.contextPhoto(1));
    QCOMPARE(w->contexte4, seed.contextPhoto(4));
    // The matrice_calibration column is cut in two: the first 168 bytes go to matriceAlpha and the
    // rest to calibration. A record in the new format has 52 bytes there, and for the old format
    // calibration stays empty.
    QCOMPARE(w->matriceAlpha.size(), 168);
    QCOMPARE(w->calibration.size(), newFormat ? 52 : 0);
    QCOMPARE(w->typeContour.size(), 8008);
    QCOMPARE(w->windowTitle(), QStringLiteral("Fiche numéro %1").arg(id));
    QVERIFY(!w->analyse->teintiers.isEmpty());
    // The measurement format selects the folder of shade guides, so a record is compared with
    // guides of its own format.
    QCOMPARE(w->analyse->dossierTeintes.endsWith(newFormat ? "/shade_data" : "/shade_data_old"), true);
    if (quota >= 0)
        QCOMPARE(w->ui->pbContextQuota->value(), quota);
    // The guide menu was built for the record's guides.
    QVERIFY(w->ui->tbSelectTeintier->menu());
    QVERIFY(!w->ui->tbSelectTeintier->menu()->actions().isEmpty());
}

// The custom order form needs both a lab and an order number. A lab without a number and a
// practice with one each keep the standard form.
void TestFiche::labOrderNumberMeansCustomOrderForm_data()
{
    QTest::addColumn<bool>("lab");
    QTest::addColumn<QString>("varchar1");
    QTest::addColumn<bool>("custom");
    QTest::newRow("lab, number") << true << "numBonCommande:88" << true;
    QTest::newRow("lab, no number") << true << "numBonCommande:" << false;
    QTest::newRow("practice, number") << false << "numBonCommande:88" << false;
}

void TestFiche::labOrderNumberMeansCustomOrderForm()
{
    QFETCH(bool, lab);
    QFETCH(QString, varchar1);
    QFETCH(bool, custom);
    // Resets a second time after init(), now choosing between lab and practice. It has to come
    // before insert() and open(), which work on the environment it sets up.
    env->reset(lab);
    FicheSeed seed;
    seed.VARCHAR1 = varchar1;
    const uint id = env->insert(CaseFixture::record(seed));
    auto w = env->open(id);
    QVERIFY(w);
    QCOMPARE(w->customCommand, custom);
    QCOMPARE(w->isCustomCommand(), custom);
}

// The stored tooth list is read with an unsigned count up to the end of its bytes: a count
// with the top bit set (negative when read as signed) still gives the teeth that are there.
void TestFiche::productionTeethAsStored_data()
{
    QTest::addColumn<QByteArray>("listeDents");
    QTest::addColumn<QList<int>>("teeth");
    // The bytes are big-endian 32-bit numbers, first the count and then the teeth: 0x15 is 21 and
    // 0x16 is 22. Read as unsigned, the count is 2147483649, and reading stops when the eight
    // bytes of teeth run out.
    QTest::newRow("count 0x80000001") << QByteArray::fromHex("800000010000001500000016") << QList<int>{21, 22};
    QTest::newRow("count larger than the bytes") << QByteArray::fromHex("000000030000002b") << QList<int>{43};
    // The count of 1 is satisfied by 0x2b, which is 43, and the two bytes after it are ignored.
    QTest::newRow("left-over bytes") << QByteArray::fromHex("000000010000002b0000") << QList<int>{43};
    QTest::newRow("empty column") << QByteArray() << QList<int>{};
}

void TestFiche::productionTeethAsStored()
{
    QFETCH(QByteArray, listeDents);
    QFETCH(QList<int>, teeth);
    QVariantMap row = CaseFixture::record(FicheSeed());
    row.insert(QStringLiteral("listeDents"), listeDents);
    auto w = env->open(env->insert(row));
    QVERIFY(w);
    QCOMPARE(w->dentsProduction, teeth);
    // The raw bytes are kept as stored even when the count in them does not match the decoded
    // teeth.
    QCOMPARE(w->listeDents, listeDents);
}

void TestFiche::missingOrInvalidIdIsRefused()
{
    auto w = env->window();
    QSignalSpy inactive(w.get(), &fiche::setUiInactive);
    QSignalSpy active(w.get(), &fiche::setUiActive);
    // The largest 32-bit value is refused before the loading state begins, which is why not even
    // setUiInactive is emitted.
    QVERIFY(!w->connect(0xFFFFFFFFu));
    QCOMPARE(inactive.count(), 0);
    // A row that does not exist opens nothing and writes nothing.
    QVERIFY(!w->connect(424242));
    QCOMPARE(active.count(), 0);
    QCOMPARE(w->idFiche, 0u);
    QVERIFY(w->nom.isEmpty());
    QCOMPARE(env->fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), 0);
}

// A new-format record with 51 or 0 calibration bytes is refused, while 52 passes that check and
// reaches the one for shade guides. The old format does not use these bytes, so 17 of them do no
// harm. An empty text means that the record must open without a message box.
void TestFiche::errorBoxes_data()
{
    QTest::addColumn<bool>("newFormat");
    QTest::addColumn<int>("calibrationBytes");
    QTest::addColumn<bool>("removeGuides");
    QTest::addColumn<QString>("text");
    QTest::newRow("calibration of 51 bytes") << true << 51 << false << "Erreur lors du chargement de la fiche";
    QTest::newRow("no calibration record") << true << 0 << false << "Erreur lors du chargement de la fiche";
    QTest::newRow("no guide of the format")
        << true << 52 << true
        << "Ouverture de la fiche impossible.\nAucun fichier de teinte présent sur le programme. Veuillez vous "
           "reporter au manuel d'utilisation.";
    QTest::newRow("old format, any calibration length") << false << 17 << false << "";
}

void TestFiche::errorBoxes()
{
    QFETCH(bool, newFormat);
    QFETCH(int, calibrationBytes);
    QFETCH(bool, removeGuides);
    QFETCH(QString, text);
    FicheSeed seed;
    MeasurementParams params;
    params.newFormat = newFormat;
    QVariantMap row = CaseFixture::record(seed, params);
    // Keeps the 168 bytes of the matrix intact and varies just the length of the calibration
    // behind it, so that the length alone decides the result.
    row.insert("matrice_calibration",
               MeasurementBuilder(params).matriceCalibration().left(168) + QByteArray(calibrationBytes, '\x01'));
    const uint id = env->insert(row);

    const QString folder = QCoreApplication::applicationDirPath() + "/shade_data";
    // Moves the guides of the new format out of the way. The folder lies next to the test program
    // and is shared with the other tests, so it has to be put back.
    if (removeGuides)
        QVERIFY(QDir().rename(folder, folder + ".away"));
    ModalCloser closer;
    // The answer is prepared before connect(), because a modal box would block that call. Where no
    // box is expected nothing is prepared, and one that appears is counted as unexpected.
    if (!text.isEmpty())
        closer.acceptNext();
    auto w = env->window();
    QSignalSpy active(w.get(), &fiche::setUiActive);
    // The result is stored and not checked at once: a failing QVERIFY returns from the function
    // and would leave the guide folder renamed for the tests that follow.
    const bool ok = w->connect(id);
    if (removeGuides)
        QVERIFY(QDir().rename(folder + ".away", folder));
    QCOMPARE(closer.unexpectedCount(), 0);
    if (text.isEmpty()) {
        QVERIFY(ok);
        QCOMPARE(closer.handledCount(), 0);
        // The 17 stored bytes are dropped for the old format and are not kept as a calibration.
        QVERIFY(w->calibration.isEmpty());
        return;
    }
    QVERIFY(!ok);
    // A refused record must not announce the window as active, even though its error box has been
    // shown and closed.
    QCOMPARE(active.count(), 0);
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().className, QStringLiteral("qmessageboxx"));
    QCOMPARE(closer.last().title, QStringLiteral("Erreur"));
    QCOMPARE(closer.last().text, text);
    QCOMPARE(closer.last().buttons, QStringList{"OK"});
}

// While avancement is 0, opening replaces the stored sender ids by 57 and 700, whether they were
// empty or belonged to others. From 1 on they are left alone, even when they are 0.
void TestFiche::senderIdsOfARecordInPreparation_data()
{
    QTest::addColumn<int>("avancement");
    QTest::addColumn<uint>("storedUser");
    QTest::addColumn<uint>("storedCompany");
    QTest::addColumn<uint>("expectedUser");
    QTest::addColumn<uint>("expectedCompany");
    QTest::newRow("in preparation, no cloud ids yet") << 0 << 0u << 0u << 57u << 700u;
    QTest::newRow("in preparation, other ids") << 0 << 12u << 13u << 57u << 700u;
    QTest::newRow("sent") << 1 << 0u << 0u << 0u << 0u;
    QTest::newRow("shipped") << 2 << 5u << 6u << 5u << 6u;
}

void TestFiche::senderIdsOfARecordInPreparation()
{
    QFETCH(int, avancement);
    QFETCH(uint, storedUser);
    QFETCH(uint, storedCompany);
    QFETCH(uint, expectedUser);
    QFETCH(uint, expectedCompany);
    FicheSeed seed;
    seed.avancement = uint(avancement);
    seed.idCloudUser1 = storedUser;
    seed.idCloudSociete = storedCompany;
    const uint id = env->insert(CaseFixture::record(seed));
    auto w = env->open(id);
    QVERIFY(w);
    QCOMPARE(w->idCloudUser1, expectedUser);
    QCOMPARE(w->idCloudSociete, expectedCompany);
    // The replacement is also written to the database during opening, so the row is read again and
    // not just the members of the window.
    QCOMPARE(env->column(id, "idCloudUser1").toUInt(), expectedUser);
    QCOMPARE(env->column(id, "idCloudSociete").toUInt(), expectedCompany);
}

void TestFiche::truncatedPlanesAreDetected()
{
    FicheSeed seed;
    QVariantMap row = CaseFixture::record(seed);
    const uint whole = env->insert(row);
    MeasurementBuilder m;
    QByteArray planes = m.planesBlob();
    // Band 3, data row 250 all zeros.
    for (int y = 0; y < 400; ++y) {
        // A cell takes 12 bytes, six bands of 2 bytes, and band 3 has index 2, hence the offset of
        // 4. For y = 0 this gives (250 * 400) * 12 + 4 = 1200004, and the loop ends at 1204792 for
        // y = 399.
        const int at = (250 * 400 + y) * 12 + 2 * 2;
        planes[at] = 0;
        planes[at + 1] = 0;
    }
    row.insert("carte_dent", qCompress(planes, 9));
    const uint truncated = env->insert(row);
    // Both records must open: the zeroed row does not stop the load, and it is checkLambdas() that
    // tells the two apart.
    auto a = env->open(whole);
    auto b = env->open(truncated);
    QVERIFY(a && b);
    QVERIFY(a->checkLambdas());
    QVERIFY(!b->checkLambdas());
}

// Supplies main() with the application object that widgets need. The include after it brings in
// the meta-object code of TestFiche, which is required because a Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestFiche)
#include "tst_fiche.moc"
