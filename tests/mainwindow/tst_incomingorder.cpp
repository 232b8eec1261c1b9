// A laboratory opens an order nobody has taken yet: the decision box, acceptance, the
// read-only look, leaving it for later and rejection, against the real servers.

#include "caseworld.h"

#include <fiche.h>
#include <modalcloser.h>
#include <textedit.h>

#include <QDataStream>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Encodes the list the way QDataStream writes it: a big-endian 32-bit count, then for each string
// its length in bytes and its UTF-16 characters. {"1"} becomes 00000001 00000002 0031, ten bytes.
QByteArray orderBytes(const QStringList& items)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << items;
    return bytes;
}

// Searches all descendants of the box and returns the first button whose text matches once
// withoutMarks() has treated it, or nullptr. The callers click the result directly, so the label
// they pass must exist in that box.
QAbstractButton* buttonLabelled(QWidget* box, const QString& text)
{
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (ModalCloser::withoutMarks(b->text()) == text)
            return b;
    return nullptr;
}

} // namespace

// Seeds an order in the cloud and local databases, opens it through get_id_from_fichebutton(), and
// checks the window and both databases afterwards. Boxes are answered while that call runs, so a
// test queues its answers in the closer first, in the order the boxes will appear. init() gives
// every test and every data row a reset world, and seedOrder() then sets the cloud id that
// cloudColumn() reads.
class TestIncomingOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void summaryText_data();
    void summaryText();
    void summaryOfAHostileOrderList_data();
    void summaryOfAHostileOrderList();
    void preferences_data();
    void preferences();

    void decisionBoxShowsTheOrder();
    void acceptOpensForWork();
    void acceptLostToAnotherLabUser();
    void viewTwiceThenAccept();
    void leaveForLater_data();
    void leaveForLater();
    void rejectCutsReasonAndRemovesLocalCopy();
    void rejectCancelled();
    void rejectLostToAnotherLabUser();
    void autoExportOnAccept_data();
    void autoExportOnAccept();
    void ordersThatOpenDirectly_data();
    void ordersThatOpenDirectly();

private:
    // An order from a practice to this laboratory: cloud row, commandes row, local copy.
    uint seedOrder(uint takenBy = 0);
    void rejectWith(const QString& reason, bool validate);
    // Reads the order seeded last, through cloudFicheId. The column name is put into the text
    // because SQL cannot bind an identifier, while the id is bound.
    QVariant cloudColumn(const QString& column)
    {
        return world->fx->scalarCloud(QStringLiteral("SELECT %1 FROM fiche WHERE idFicheCloud = ?").arg(column),
                                      {cloudFicheId});
    }
    QVariant localColumn(uint id, const QString& column)
    {
        return world->fx->scalarLocal(QStringLiteral("SELECT %1 FROM fiche WHERE idFiche = ?").arg(column), {id});
    }

    // Lives from initTestCase() to cleanupTestCase(), and init() resets it between tests.
    std::unique_ptr<CaseWorld> world;
    // A child of the test object, which deletes it.
    ModalCloser* closer = nullptr;
    // Seeded anew by init(), since the cloud's user table is cleared before each test.
    uint practitionerId = 0;
    // Set by seedOrder(), and 0 if its cloud insert failed.
    uint cloudFicheId = 0;
};

void TestIncomingOrder::initTestCase()
{
    world = std::make_unique<CaseWorld>();
    // If the world cannot start, its own reason is printed and the remaining tests are skipped.
    QVERIFY2(world->start(), qPrintable(world->why));
    closer = new ModalCloser(this);
}

void TestIncomingOrder::cleanupTestCase()
{
    // This is the smart pointer's reset(), which destroys the world. The call in init() goes
    // through the arrow and runs the world's own reset().
    world.reset();
}

void TestIncomingOrder::init()
{
    world->reset();
    // Drops the practitioner of the previous test, so that user 9001's company has just the one
    // seeded next.
    world->fx->clearCloud({"utilisateur"});
    practitionerId = SocieteFixture::seedCloudUser(*world->fx, 9001, QStringLiteral("Bernard"), QStringLiteral("Anne"));
    QVERIFY(practitionerId);
    // An answer left over from an earlier test would be given to the wrong box in this one.
    QCOMPARE(closer->pendingAnswers(), 0);
}

// Returns the local id, or 0 if the cloud row could not be inserted. takenBy goes into the cloud
// row alone: with 99, the cloud knows that another user has the order while the local copy still
// says nobody has. That is how the tests set up a lost race.
uint TestIncomingOrder::seedOrder(uint takenBy)
{
    FicheSeed seed;
    seed.idCloudUser1 = practitionerId;
    seed.idCloudSociete = 9001;
    seed.idCloudSociete2 = world->cloudCompanyId;
    seed.nom_societe1 = QStringLiteral("Cabinet du Parc");
    seed.nom_societe2 = QStringLiteral("Labo Lumière");
    seed.avancement = 1;
    seed.idCloudUser2 = takenBy;
    cloudFicheId = world->fx->insertCloud(QStringLiteral("fiche"), seed.cloudRow());
    if (!cloudFicheId)
        return 0;
    world->fx->insertCloud(QStringLiteral("commandes"), {{"loginEmetteur", "0000042"},
                                                         {"loginLaboratoire", DbFixture::cloudLogin()},
                                                         {"etat", 1},
                                                         {"idCloudFiche", cloudFicheId}});
    // Links the local copy to the cloud row just inserted, so this has to come after that insert.
    seed.idCloudFiche = cloudFicheId;
    seed.idCloudUser2 = 0; // the local copy does not know yet
    return world->insert(seed);
}

// Each row gives the complete expected text. Without details the summary has the company, then the
// practitioner and order number if there are any. With details the delivery date, kind, teeth and
// layering level are added.
void TestIncomingOrder::summaryText_data()
{
    QTest::addColumn<bool>("details");
    QTest::addColumn<QStringList>("praticien");
    QTest::addColumn<int>("exigence");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QList<int>>("teeth");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expected");
    const QString head = QStringLiteral("Une commande vous a été adressée:\n\n\tSociété : Cabinet du Parc");
    // Formatted by the toolkit, so the rows do not depend on how it spells a date.
    const QString date = QDate(2024, 4, 2).toString(Qt::TextDate);
    QTest::newRow("short, no practitioner, no number")
        << false << QStringList() << 1 << QStringList{"1"} << QList<int>{11} << QString() << head;
    QTest::newRow("short with practitioner and number")
        << false << QStringList{"Bernard", "Anne"} << 1 << QStringList{"1"} << QList<int>{11} << "BC-7"
        << head + "\n\tPraticien : Bernard Anne\n\tBon de commande N° BC-7";
    QTest::newRow("details, fixed, standard")
        << true << QStringList() << 1 << QStringList{"1", "Zircone"} << QList<int>{11, 21} << QString()
        << head + "\n\tDate de livraison : " + date
               + "\n\tType de prothèse : Prothèse conjointe\n\tNuméro(s) dent(s) : 11; 21\n\tStratification demandée : "
                 "standard";
    // Six teeth are listed and the rest are counted: eight teeth give 11 to 16 and then "+2...",
    // from 8 - 6. Code 22 is the removable kind and level 2 reads "forte".
    QTest::newRow("details, removable 22, strong, eight teeth")
        << true << QStringList() << 2 << QStringList{"22"} << QList<int>{11, 12, 13, 14, 15, 16, 17, 18} << QString()
        << head + "\n\tDate de livraison : " + date
               + "\n\tType de prothèse : Prothèse adjointe\n\tNuméro(s) dent(s) : 11; 12; 13; 14; 15; 16; "
                 "+2...\n\tStratification demandée : forte";
    // A code with no known kind leaves the value empty but keeps its label, so the lines below
    // stay in place. Level 0 reads "faible".
    QTest::newRow("details, unknown kind, low, code 11")
        << true << QStringList() << 0 << QStringList{"7"} << QList<int>{36} << QString()
        << head + "\n\tDate de livraison : " + date
               + "\n\tType de prothèse : \n\tNuméro(s) dent(s) : 36\n\tStratification demandée : faible";
    // Six is the limit itself, so all are listed and no "+0..." follows.
    QTest::newRow("details, code 11 is fixed, six teeth exactly")
        << true << QStringList() << 1 << QStringList{"11"} << QList<int>{11, 12, 13, 14, 15, 16} << QString()
        << head + "\n\tDate de livraison : " + date
               + "\n\tType de prothèse : Prothèse conjointe\n\tNuméro(s) dent(s) : 11; 12; 13; 14; 15; "
                 "16\n\tStratification demandée : standard";
}

void TestIncomingOrder::summaryText()
{
    QFETCH(bool, details);
    QFETCH(QStringList, praticien);
    QFETCH(int, exigence);
    QFETCH(QStringList, order);
    QFETCH(QList<int>, teeth);
    QFETCH(QString, number);
    QFETCH(QString, expected);
    Hueward::OrderSummary s;
    s.societe = QStringLiteral("Cabinet du Parc");
    s.praticien = praticien;
    s.showDetails = details;
    s.dateDeliver = QDateTime(QDate(2024, 4, 2), QTime(0, 0));
    s.exigence = quint8(exigence);
    s.typeCommande = orderBytes(order);
    s.teeth = teeth;
    s.numBonCommande = number;
    QCOMPARE(Hueward::orderSummaryText(s), expected);
}

// Order lists from the cloud whose count the bytes cannot hold (the toolkit's reader throws on
// the first one) or that end early: the summary has no kind, and nothing else changes.
void TestIncomingOrder::summaryOfAHostileOrderList_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Read as a big-endian count, these four bytes announce 268,435,456 strings, and no data
    // follows.
    QTest::newRow("count 0x10 in four bytes") << QByteArray::fromHex("10000000");
    QTest::newRow("count 0xFFFFFFFF") << QByteArray::fromHex("ffffffff");
    // The count is 1, but the string claims 0x7ffffffe bytes, 2,147,483,646, and two bytes follow.
    QTest::newRow("string longer than the data") << QByteArray::fromHex("000000017ffffffe0031");
    // One byte short of the count itself.
    QTest::newRow("three bytes") << QByteArray::fromHex("000001");
}

void TestIncomingOrder::summaryOfAHostileOrderList()
{
    QFETCH(QByteArray, bytes);
    Hueward::OrderSummary s;
    s.societe = QStringLiteral("Cabinet du Parc");
    s.showDetails = true;
    s.dateDeliver = QDateTime(QDate(2024, 4, 2), QTime(0, 0));
    s.typeCommande = bytes;
    s.teeth = {11};
    // The kind is empty and the tooth line still follows it, so the unreadable list did not cut
    // the summary short.
    QVERIFY(Hueward::orderSummaryText(s).contains(QStringLiteral("\n\tType de prothèse : \n\tNuméro(s) dent(s) : 11")));
}

void TestIncomingOrder::preferences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("details");
    QTest::addColumn<bool>("autoExport");
    QTest::addColumn<bool>("useName");
    QTest::addColumn<QString>("folder");
    QTest::newRow("empty") << QString() << false << false << false << QString();
    // Colons and semicolons separate the entries, so a folder carries them as the characters 1 and
    // 2. The parser turns them back: "C", 1, 2, "exports" becomes "C:;exports".
    QTest::newRow("all") << QString("prefCommandQY:needed;prefFicheAuto:needed;prefFicheAutoName:needed;"
                                    "prefAutoAcceptFolder:C\u0001\u0002exports")
                         << true << true << true << QString("C:;exports");
    // A switch is on for the exact word "needed". "no", "yes" and an empty value all leave it off.
    QTest::newRow("not needed") << QString("prefCommandQY:no;prefFicheAuto:;prefFicheAutoName:yes") << false << false
                                << false << QString();
    // An entry that splits into three parts is dropped whole, so the details stay off despite the
    // word "needed". When the folder is given twice, the last one counts.
    QTest::newRow("three parts ignored, later folder wins")
        << QString("prefCommandQY:needed:x;prefAutoAcceptFolder:/a;prefAutoAcceptFolder:/b") << false << false << false
        << QString("/b");
}

void TestIncomingOrder::preferences()
{
    QFETCH(QString, text);
    QFETCH(bool, details);
    QFETCH(bool, autoExport);
    QFETCH(bool, useName);
    QFETCH(QString, folder);
    const Hueward::OrderPreferences p = Hueward::parseOrderPreferences(text);
    QCOMPARE(p.showDetails, details);
    QCOMPARE(p.autoExport, autoExport);
    QCOMPARE(p.useName, useName);
    QCOMPARE(p.exportFolder, folder);
}

void TestIncomingOrder::decisionBoxShowsTheOrder()
{
    // This preference adds the detail lines to the box, and has to be stored before the order is
    // opened.
    world->window->sqlTools->setProsthesistPreferencesLocal(world->cloudCompanyId,
                                                            QStringLiteral("prefCommandQY:needed"));
    const uint id = seedOrder();
    QVERIFY(id);
    const int before = closer->handledCount();
    closer->clickNext(QStringLiteral("Ne rien faire"));
    world->window->get_id_from_fichebutton(id);
    QCOMPARE(closer->handledCount() - before, 1);
    const ModalCloser::Seen box = closer->last();
    QCOMPARE(box.title, QStringLiteral("Nouvelle commande"));
    // Compared as sets, because the order in which the box lists its buttons does not matter here.
    QCOMPARE(QSet<QString>(box.buttons.begin(), box.buttons.end()),
             QSet<QString>({"Accepter la commande", "Ne rien faire", "Rejeter la commande", "Visualiser la commande"}));
    // The first check stops just before the delivery date and the next one starts after it, so the
    // date's own text is not compared.
    QVERIFY2(box.text.startsWith(QStringLiteral("Une commande vous a été adressée:\n\n\tSociété : Cabinet du Parc\n\t"
                                                "Praticien : Bernard Anne\n\tDate de livraison : ")),
             qPrintable(box.text));
    QVERIFY(box.text.contains(QStringLiteral("Type de prothèse : Prothèse conjointe\n\tNuméro(s) dent(s) : 11; 21\n\t"
                                             "Stratification demandée : standard\n\tBon de commande N° BC-2024-0317")));
}

void TestIncomingOrder::acceptOpensForWork()
{
    const uint id = seedOrder();
    closer->clickNext(QStringLiteral("Accepter la commande"));
    world->window->get_id_from_fichebutton(id);
    // value() with a default does not add an entry to the map, as operator[] would for a missing
    // id.
    fiche* f = world->window->openedFiches.value(id, nullptr);
    QVERIFY(f);
    QVERIFY(f->isOpened);
    QVERIFY(f->isVisible());
    QVERIFY(!f->visualisation);
    // Acceptance has to record the same user in three places: the open window, the cloud row and
    // the local row.
    QCOMPARE(f->idCloudUser2, CaseWorld::USER_CLOUD_ID);
    QCOMPARE(cloudColumn("idCloudUser2").toUInt(), CaseWorld::USER_CLOUD_ID);
    QCOMPARE(localColumn(id, "idCloudUser2").toUInt(), CaseWorld::USER_CLOUD_ID);
    QCOMPARE(world->window->lastOpenedFiche, id);
    QVERIFY(world->window->isEnabled());
    QVERIFY(world->window->ui->refreshFiches->isEnabled());
    // No marker file may remain for the order once the opening is over. The other outcomes are
    // held to the same rule.
    QVERIFY(!QFile::exists(world->markerPath(id)));

    // Taken: the next opening closes the window, the one after opens it directly.
    world->window->get_id_from_fichebutton(id);
    QVERIFY(!world->window->openedFiches.contains(id));
    const int boxes = closer->handledCount();
    world->window->get_id_from_fichebutton(id);
    QVERIFY(world->window->openedFiches.contains(id));
    // The order now has a lab user, so it opens with no decision box and the count stands still.
    QCOMPARE(closer->handledCount(), boxes);
}

// The local copy shows the order as free, so the box still appears. Acceptance then meets user 99
// in the cloud, and must neither overwrite that user nor write anything into the local row.
void TestIncomingOrder::acceptLostToAnotherLabUser()
{
    const uint id = seedOrder(99);
    const int before = closer->handledCount();
    closer->clickNext(QStringLiteral("Accepter la commande"));
    // Answers the second box, the message that the order could not be accepted.
    closer->acceptNext();
    world->window->get_id_from_fichebutton(id);
    QCOMPARE(closer->handledCount() - before, 2);
    QVERIFY(closer->last().text.startsWith(QStringLiteral("La commande n'a pas pu être acceptée")));
    QVERIFY(world->window->openedFiches.isEmpty());
    QCOMPARE(cloudColumn("idCloudUser2").toUInt(), 99u);
    QCOMPARE(localColumn(id, "idCloudUser2").toUInt(), 0u);
    QVERIFY(world->window->isEnabled());
    QVERIFY(!QFile::exists(world->markerPath(id)));
}

// Looks at the order twice from the same decision box and then accepts it. Three windows are
// handled in all: the box once and the read-only window twice.
void TestIncomingOrder::viewTwiceThenAccept()
{
    const uint id = seedOrder();
    int looks = 0;
    bool modal = true;
    bool viewOnly = true;
    const int before = closer->handledCount();
    closer->handleNext([](QWidget* box) {
        // Posted, so that the handler returns before the clicks begin. With the box as context,
        // the timer is dropped if the box is destroyed first.
        QTimer::singleShot(0, box, [box] {
            buttonLabelled(box, QStringLiteral("Visualiser la commande"))->click();
            // The box must still be up after a look. If it had closed, the clicks stop here and
            // the counts below fail.
            if (box->isVisible())
                buttonLabelled(box, QStringLiteral("Visualiser la commande"))->click();
            if (box->isVisible())
                buttonLabelled(box, QStringLiteral("Accepter la commande"))->click();
        });
        return true;
    });
    // The read-only window is closed by its user, as often as it shows.
    for (int i = 0; i < 2; ++i)
        closer->handleNext([&](QWidget* shown) {
            auto* f = qobject_cast<fiche*>(shown);
            if (!f)
                return false;
            ++looks;
            // Both flags start true and are only ever lowered, so one wrong look is enough to
            // fail. With no look at all they would stay true, which is why the number of looks is
            // checked as well.
            modal = modal && f->windowModality() == Qt::ApplicationModal;
            viewOnly = viewOnly && f->visualisation;
            // Hiding the window ends the look. It is posted so that the handler can return first.
            QTimer::singleShot(0, f, [f] { f->hide(); });
            return true;
        });
    world->window->get_id_from_fichebutton(id);
    QCOMPARE(closer->handledCount() - before, 3);
    QCOMPARE(closer->unexpectedCount(), 0);
    QCOMPARE(looks, 2);
    QVERIFY(modal);
    QVERIFY(viewOnly);
    fiche* f = world->window->openedFiches.value(id, nullptr);
    QVERIFY(f);
    QVERIFY(!f->visualisation);
    // The window opened by acceptance must carry over neither the modality nor the read-only state
    // of the looks.
    QCOMPARE(f->windowModality(), Qt::NonModal);
    QVERIFY(f->isVisible());
    QCOMPARE(cloudColumn("idCloudUser2").toUInt(), CaseWorld::USER_CLOUD_ID);
}

// Escape must have the same effect as the button that does nothing.
void TestIncomingOrder::leaveForLater_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Ne rien faire") << false;
    QTest::newRow("Escape") << true;
}

void TestIncomingOrder::leaveForLater()
{
    QFETCH(bool, escape);
    const uint id = seedOrder();
    if (escape)
        closer->rejectNext();
    else
        closer->clickNext(QStringLiteral("Ne rien faire"));
    world->window->get_id_from_fichebutton(id);
    QVERIFY(world->window->openedFiches.isEmpty());
    QCOMPARE(cloudColumn("idCloudUser2").toUInt(), 0u);
    QCOMPARE(localColumn(id, "idCloudUser2").toUInt(), 0u);
    QVERIFY(world->window->isEnabled());
    QVERIFY(!QFile::exists(world->markerPath(id)));
    // An empty map does not rule out a window that is shown without being listed there, so the
    // top-level windows are searched too.
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY(!(qobject_cast<fiche*>(top) && top->isVisible()));
}

// Queues the answers for both steps of a rejection: the button in the decision box, then the
// dialog that asks for the reason. Call it before opening the order. validate chooses between
// confirming and cancelling that dialog.
void TestIncomingOrder::rejectWith(const QString& reason, bool validate)
{
    closer->clickNext(QStringLiteral("Rejeter la commande"));
    // Captured by value, because the handler runs after this method has returned.
    closer->handleNext([reason, validate](QWidget* dialog) {
        if (dialog->objectName() != QLatin1String("rejectOrderDialog"))
            return false;
        auto* edit = dialog->findChild<textEdit*>(QStringLiteral("rejectReason"));
        if (!edit)
            return false;
        // Typed in even when the dialog is then cancelled, so rejectCancelled() can show that the
        // reason is not stored.
        edit->setPlainText(reason);
        buttonLabelled(dialog, validate ? QStringLiteral("Valider") : QStringLiteral("Annuler"))->click();
        return true;
    });
}

void TestIncomingOrder::rejectCutsReasonAndRemovesLocalCopy()
{
    const uint id = seedOrder();
    QPushButton* tile = world->addTile(id);
    // Becomes null when the tile is deleted, whereas the plain pointer would be left dangling.
    QPointer<QPushButton> tileGuard(tile);
    QString reason;
    // Builds 300 characters with a space at every seventh place, accented letters in the first
    // half and z in the second. The first 150 hold 129 accented letters and 21 spaces, 279 bytes
    // in UTF-8, so a cut counted in bytes would not give the expected text. A single z in the
    // stored reason would mean the cut came too late.
    for (int i = 0; i < 300; ++i)
        reason += i % 7 == 6 ? QChar(' ') : QChar(i < 150 ? 0xe9 : 'z');
    QCOMPARE(reason.size(), 300);
    rejectWith(reason, true);
    world->window->get_id_from_fichebutton(id);
    QCOMPARE(cloudColumn("note_realisation").toString(), reason.left(150));
    // A rejected order goes back to stage 0 in the cloud and its commandes row goes from 1 to -1.
    // The cloud row itself remains, while the local copy and its tile are removed.
    QCOMPARE(cloudColumn("avancement").toInt(), 0);
    QCOMPARE(cloudColumn("idCloudUser2").toUInt(), 0u);
    QCOMPARE(world->fx->scalarCloud(QStringLiteral("SELECT etat FROM commandes WHERE idCloudFiche = ?"), {cloudFicheId})
                 .toInt(),
             -1);
    QCOMPARE(world->fx->scalarLocal(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = ?"), {id}).toInt(), 0);
    QVERIFY(tileGuard.isNull());
    QVERIFY(world->window->openedFiches.isEmpty());
    QVERIFY(world->window->isEnabled());
    QVERIFY(!QFile::exists(world->markerPath(id)));
}

// Backing out of the reason dialog has to leave the order as it was seeded: stage 1, state 1 and
// the local copy still there.
void TestIncomingOrder::rejectCancelled()
{
    const uint id = seedOrder();
    rejectWith(QStringLiteral("Pas de place"), false);
    world->window->get_id_from_fichebutton(id);
    QVERIFY(cloudColumn("note_realisation").toString().isEmpty());
    QCOMPARE(cloudColumn("avancement").toInt(), 1);
    QCOMPARE(world->fx->scalarCloud(QStringLiteral("SELECT etat FROM commandes WHERE idCloudFiche = ?"), {cloudFicheId})
                 .toInt(),
             1);
    QCOMPARE(world->fx->scalarLocal(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = ?"), {id}).toInt(), 1);
    QVERIFY(world->window->isEnabled());
    QVERIFY(!QFile::exists(world->markerPath(id)));
}

void TestIncomingOrder::rejectLostToAnotherLabUser()
{
    // As with a lost acceptance, the cloud names user 99 while the local copy shows nobody, so the
    // rejection can be started but must not go through.
    const uint id = seedOrder(99);
    rejectWith(QStringLiteral("Pas de place"), true);
    // Answers the message that reports the failed rejection.
    closer->acceptNext();
    world->window->get_id_from_fichebutton(id);
    QCOMPARE(closer->last().text, QStringLiteral("Service Cloud indisponible. Impossible de supprimer la fiche."));
    QCOMPARE(closer->last().title, QStringLiteral("Nouvelle commande"));
    QCOMPARE(cloudColumn("idCloudUser2").toUInt(), 99u);
    QVERIFY(cloudColumn("note_realisation").toString().isEmpty());
    QCOMPARE(world->fx->scalarCloud(QStringLiteral("SELECT etat FROM commandes WHERE idCloudFiche = ?"), {cloudFicheId})
                 .toInt(),
             1);
    // The local copy may go only if the cloud accepted the rejection, so here it is kept.
    QCOMPARE(world->fx->scalarLocal(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = ?"), {id}).toInt(), 1);
    QVERIFY(world->window->isEnabled());
    QVERIFY(!QFile::exists(world->markerPath(id)));
}

void TestIncomingOrder::autoExportOnAccept_data()
{
    QTest::addColumn<bool>("hook");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("exported") << true << true << "Information"
                              << "La fiche a bien été exportée dans le dossier /exports/lab.";
    QTest::newRow("export failed") << true << false << "Erreur"
                                   << "Erreur lors de l'export automatique de la fiche.";
    // With no export function set, the user gets the same message as for an export that failed.
    QTest::newRow("no export in this build") << false << false << "Erreur"
                                             << "Erreur lors de l'export automatique de la fiche.";
}

void TestIncomingOrder::autoExportOnAccept()
{
    QFETCH(bool, hook);
    QFETCH(bool, succeeds);
    QFETCH(QString, title);
    QFETCH(QString, text);
    world->window->sqlTools->setProsthesistPreferencesLocal(
        world->cloudCompanyId,
        QStringLiteral("prefFicheAuto:needed;prefFicheAutoName:needed;prefAutoAcceptFolder:/exports/lab"));
    const uint id = seedOrder();
    QString folderSeen;
    bool nameSeen = false;
    uint idSeen = 0;
    if (hook)
        world->window->autoExportUnacceptedFiche = [&](fiche* f, uint idFiche, uint, const QString& folder,
                                                       bool useName) {
            // Recorded only if the window and the separate argument agree on the id. Otherwise it
            // stays 0 and the comparison with the seeded id fails.
            idSeen = f->idFiche == idFiche ? idFiche : 0;
            folderSeen = folder;
            nameSeen = useName;
            return succeeds;
        };
    else
        world->window->autoExportUnacceptedFiche = nullptr;
    closer->clickNext(QStringLiteral("Accepter la commande"));
    // Answers the message that reports how the export went.
    closer->acceptNext();
    world->window->get_id_from_fichebutton(id);
    // The function refers to this test's locals, so it has to be removed before they go out of
    // scope.
    world->window->autoExportUnacceptedFiche = nullptr;
    QCOMPARE(closer->last().title, title);
    QCOMPARE(closer->last().text, text);
    // With automatic export on, acceptance leaves no window open, whether or not the export
    // succeeded.
    QVERIFY(world->window->openedFiches.isEmpty());
    QVERIFY(world->window->isEnabled());
    QVERIFY(!world->window->loadingBar->isVisible());
    QVERIFY(!QFile::exists(world->markerPath(id)));
    // Without the function there is nothing recorded to compare.
    if (hook) {
        QCOMPARE(idSeen, id);
        QCOMPARE(folderSeen, QStringLiteral("/exports/lab"));
        QVERIFY(nameSeen);
    }
}

// Either condition alone is enough to skip the decision box: a lab user in the local row, or a
// send value of 2.
void TestIncomingOrder::ordersThatOpenDirectly_data()
{
    QTest::addColumn<uint>("send");
    QTest::addColumn<bool>("taken");
    QTest::newRow("taken by a lab user") << 0u << true;
    QTest::newRow("from an export file") << 2u << false;
}

void TestIncomingOrder::ordersThatOpenDirectly()
{
    QFETCH(uint, send);
    QFETCH(bool, taken);
    const uint id = seedOrder();
    // Changes the local row alone. The cloud still shows the order as free, so it is the local
    // copy that lets it open directly.
    world->fx->execLocal(QStringLiteral("UPDATE fiche SET send = ?, idCloudUser2 = ? WHERE idFiche = ?"),
                         {send, taken ? 57u : 0u, id});
    const int boxes = closer->handledCount();
    world->window->get_id_from_fichebutton(id);
    // No answer was queued, and none may have been needed.
    QCOMPARE(closer->handledCount(), boxes);
    QVERIFY(world->window->openedFiches.contains(id));
}

QTEST_MAIN(TestIncomingOrder)
#include "tst_incomingorder.moc"
