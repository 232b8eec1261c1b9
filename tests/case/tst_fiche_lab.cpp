// The laboratory of a case: the pick from the favourites, the refusal for a laboratory account,
// the read-only company information box over the cloud test server, and a lab user's take of
// an incoming order.

#include "casefixture.h"
#include "fiche_form.h"
#include "labfixture.h"
#include "modalcloser.h"

#include <QLabel>
#include <QSignalSpy>

using CaseFixture::Env;

// Exercises the laboratory button of a case window, comparing what the window holds with the local
// row and, for a take, with the cloud row. One environment serves the whole class, while init()
// empties and refills the company tables before each data row. The ids it keeps in the members are
// therefore valid only inside the test body that is running. Dialogs are handled by a ModalCloser
// armed before the action that opens them, and the boxes are read back as text through boxRows().
class TestFicheLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pickWritesTheTarget_data();
    void pickWritesTheTarget();
    void laboratoryAccountCannotChoose();
    void editedContactName();
    void informationBox_data();
    void informationBox();
    void informationBoxWithoutCloud();
    void acceptance_data();
    void acceptance();

private:
    // The values of the open information box, row by row ("text=value").
    QStringList boxRows(QWidget* box);
    // Created once in initTestCase() and shared by the tests, so an account or a credential set by
    // one test lasts until something sets it again.
    std::unique_ptr<Env> env;
    // These three ids are assigned by init(). Qt Test calls a _data function before init(), so a
    // data table must not use them; informationBox_data() passes a word instead and the test body
    // looks the ids up.
    uint practiceId = 0;
    uint labId = 0;
    uint senderUser = 0;
};

namespace {
// The two ids must differ: acceptance() tells its own take from a colleague's by comparing them.
// No utilisateur row is inserted for either.
constexpr uint kLabUser = 57;
constexpr uint kOtherLabUser = 58;
} // namespace

void TestFicheLab::initTestCase()
{
    env = std::make_unique<Env>();
    // QVERIFY2 leaves the function on failure, so the cloud check below does not dereference a
    // fixture that failed to start.
    QVERIFY2(env->ok(), qPrintable(env->error()));
    DB_REQUIRE_CLOUD(*env->fx);
}

void TestFicheLab::init()
{
    // Emptied before the inserts, so that companies and orders of the previous data row cannot be
    // found by the next one.
    env->fx->clearCloud({"societe", "utilisateur", "fiche", "commandes"});
    env->fx->clearLocal({"contact"});
    // The address fields are spelled out because the "lab" row of informationBox() expects exactly
    // these values in the box.
    practiceId = LabFixture::addCloudCompany(*env->fx, DbFixture::cloudLogin(),
                                             {{"nom", "Cabinet du Parc"},
                                              {"type", "0"},
                                              {"ville", "Lyon"},
                                              {"adresse", "4 place Bellecour"},
                                              {"code_postal", "69002"},
                                              {"telephone", "0478000000"}});
    // Only the name and its complement are given here. The "sender" row of informationBox() also
    // expects an address, "75001" and "Paris", which this call does not set.
    labId = LabFixture::addCloudCompany(*env->fx, DbFixture::labLogin(),
                                        {{"nom", "Laboratoire Étoile"}, {"complement_nom", "Céramique"}});
    // Must follow the practice insert, since the user is tied to it by idSocieteCloud. The box
    // shows this user as "Alice Durand", first name before last name.
    senderUser =
        env->fx->insertCloud("utilisateur", {{"nom", "Durand"}, {"prenom", "Alice"}, {"idSocieteCloud", practiceId}});
}

void TestFicheLab::cleanupTestCase()
{
    env.reset();
}

// Turns each grid row that has a label in both of its first two columns into "row:text=value", for
// example "0:Société : =Laboratoire Étoile". Other rows are skipped but still counted, so the
// expected lists can go from 5 to 7, and a label that moves to another row fails the comparison.
QStringList TestFicheLab::boxRows(QWidget* box)
{
    QStringList rows;
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    // A box without a grid layout gives an empty list, which fails the caller's comparison instead
    // of crashing.
    if (!grid)
        return rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        // itemAtPosition() returns null for an empty cell, so it is tested before widget() is
        // called on it.
        auto* t = grid->itemAtPosition(r, 0) ? qobject_cast<QLabel*>(grid->itemAtPosition(r, 0)->widget()) : nullptr;
        auto* v = grid->itemAtPosition(r, 1) ? qobject_cast<QLabel*>(grid->itemAtPosition(r, 1)->widget()) : nullptr;
        if (t && v)
            rows << QStringLiteral("%1:%2=%3").arg(r).arg(t->text(), v->text());
    }
    return rows;
}

void TestFicheLab::pickWritesTheTarget_data()
{
    QTest::addColumn<QString>("pick");
    QTest::addColumn<uint>("societe2");
    QTest::addColumn<uint>("user2");
    QTest::addColumn<QString>("name");
    // A pick reads "company id;contact id;name". A non-zero company id wins and the contact id is
    // stored as 0: "12;3;Lab;Y" gives 12 and 0, while "0;7;..." gives 0 and 7.
    QTest::newRow("cloud lab") << "12;0;Lab X" << 12u << 0u << "Lab X";
    QTest::newRow("hand-entered lab") << "0;7;Prothèses Martin" << 0u << 7u << "Prothèses Martin";
    // The name is the rest of the text: a lab named with a ";" keeps its whole name.
    QTest::newRow("name holding a semicolon") << "12;3;Lab;Y" << 12u << 0u << "Lab;Y";
    // "x" counts as company id 0, so the contact id 7 is kept as for a hand-entered laboratory.
    QTest::newRow("unreadable id") << "x;7;Main" << 0u << 7u << "Main";
}

void TestFicheLab::pickWritesTheTarget()
{
    QFETCH(QString, pick);
    QFETCH(uint, societe2);
    QFETCH(uint, user2);
    QFETCH(QString, name);
    env->reset(false, practiceId);
    FicheSeed seed;
    // The old target of 99, 98 and "Ancien" matches no expected value, so a field the pick fails
    // to overwrite shows up.
    seed.idCloudSociete2 = 99;
    seed.idCloudUser2 = 98;
    seed.nom_societe2 = "Ancien";
    const uint id = env->insert(CaseFixture::record(seed));
    auto w = env->openFully(id);
    QVERIFY(w);
    // The spies are attached after the opening, so signals sent while the window loads are not
    // counted, and before the pick, whose signals are.
    QSignalSpy changed(w.get(), QOverload<uint>::of(&fiche::ficheStringChanged));
    QSignalSpy inactive(w.get(), &fiche::setUiInactive);
    QSignalSpy active(w.get(), &fiche::setUiActive);
    // Hidden beforehand so that the later check proves the pick itself brings the send button
    // back. isHidden() reads the widget's own flag and so does not depend on the window being on
    // screen.
    w->ui->butVal->hide();
    w->setCollaborateur(pick);
    QCOMPARE(w->idCloudSociete2, societe2);
    QCOMPARE(w->idCloudUser2, user2);
    QCOMPARE(w->nom_societe2, name);
    QCOMPARE(env->column(id, "idCloudSociete2").toUInt(), societe2);
    QCOMPARE(env->column(id, "idCloudUser2").toUInt(), user2);
    QCOMPARE(env->column(id, "nom_societe2").toString(), name);
    QCOMPARE(w->ui->butCollaborateur->text(), name);
    QVERIFY(!w->ui->butVal->isHidden());
    QVERIFY(w->ui->butVal->isEnabled());
    QCOMPARE(w->ui->butVal->text(), QStringLiteral("ENVOYER\n________"));
    QCOMPARE(changed.count(), 1);
    // One inactive and one active signal: the interface that the pick locks is released again.
    QCOMPARE(inactive.count(), 1);
    QCOMPARE(active.count(), 1);
}

void TestFicheLab::laboratoryAccountCannotChoose()
{
    // In this class the first argument is true with the laboratory's id and false with the
    // practice's.
    env->reset(true, labId);
    const uint id = env->insert(CaseFixture::record(FicheSeed()));
    auto w = env->openFully(id);
    QVERIFY(w);
    ModalCloser closer;
    // Armed before the click, because a modal message keeps the click from returning until it is
    // closed.
    closer.acceptNext();
    // Qt ignores mouse clicks on a disabled button, so it is enabled whatever state the opening
    // left it in.
    w->ui->butCollaborateur->setEnabled(true);
    QTest::mouseClick(w->ui->butCollaborateur, Qt::LeftButton);
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().title, QStringLiteral("Attention"));
    QCOMPARE(closer.last().text, QStringLiteral("Un compte laboratoire ne peut pas choisir de laboratoire."));
    QCOMPARE(closer.unexpectedCount(), 0);
    // The row still has the seed's laboratory name, so the refusal wrote nothing to it.
    QCOMPARE(env->column(id, "nom_societe2").toString(), FicheSeed().nom_societe2);
}

void TestFicheLab::editedContactName()
{
    env->reset(false, practiceId);
    const uint contact = LabFixture::addLocalContact(*env->fx, 1, 0, "Ancien nom");
    FicheSeed seed;
    // For a hand-entered laboratory idCloudUser2 carries the id of the local contact row, not that
    // of a cloud user.
    seed.idCloudUser2 = contact;
    seed.nom_societe2 = "Ancien nom";
    const uint id = env->insert(CaseFixture::record(seed));
    auto w = env->openFully(id);
    QVERIFY(w);
    // Renamed directly in the table after the window has opened, so the new name can reach the
    // button only if the update reads the contact again.
    env->fx->execLocal("UPDATE contact SET contactName = 'Nouveau nom' WHERE IdContact = ?", {contact});
    QSignalSpy changed(w.get(), &fiche::contactChanged);
    w->updateButCollaboOnContactUpdat();
    QCOMPARE(w->ui->butCollaborateur->text(), QStringLiteral("Nouveau nom"));
    // Only the button follows the rename; the case row keeps the laboratory name it was stored
    // with.
    QCOMPARE(env->column(id, "nom_societe2").toString(), QStringLiteral("Ancien nom"));
    QCOMPARE(changed.count(), 1);
    // A cloud lab's button is left alone; the signal still goes.
    w->idCloudSociete2 = labId;
    // A text that is neither contact name, so any rewrite of the button would be seen.
    w->ui->butCollaborateur->setText("Cloud");
    w->updateButCollaboOnContactUpdat();
    QCOMPARE(w->ui->butCollaborateur->text(), QStringLiteral("Cloud"));
    QCOMPARE(changed.count(), 2);
}

void TestFicheLab::informationBox_data()
{
    QTest::addColumn<QString>("who");
    QTest::newRow("sender, cloud lab") << "sender";
    QTest::newRow("lab, sending practice") << "lab";
    QTest::newRow("hand-entered lab") << "contact";
}

// Opens the box from three sides: the practice looking at a cloud laboratory, the laboratory
// looking at the sending practice, and the practice looking at a local contact. Each branch
// prepares account, seed and expected rows; the click and the checks are common.
void TestFicheLab::informationBox()
{
    QFETCH(QString, who);
    // The expected postal code ends in 32 spaces, and the comparison is exact, so a change in that
    // padding fails the test.
    const QString blanks(32, ' ');
    FicheSeed seed;
    seed.avancement = who == "contact" ? 4 : 1;
    // No fiche row 4412 is inserted in the cloud, so the box has to be filled from the company and
    // user rows alone.
    seed.idCloudFiche = who == "contact" ? 0 : 4412;
    seed.idCloudSociete = practiceId;
    seed.idCloudUser1 = senderUser;
    QStringList expected;
    if (who == "sender") {
        env->reset(false, practiceId);
        // The credentials must belong to the account chosen by the reset above: the practice here,
        // the laboratory in the next branch.
        env->sql->changeId(DbFixture::cloudLogin());
        env->sql->changePwd(DbFixture::cloudPassword());
        seed.idCloudSociete2 = labId;
        expected = QStringList{"0:Société : =Laboratoire Étoile",
                               "1:Complément : =Céramique",
                               "2:Adresse : =1 rue " + DbFixture::labLogin(),
                               "3:Code postal : =75001" + blanks,
                               "4:Ville : =Paris",
                               "5:Téléphone : =0102030405",
                               "7:Activité :=Prothésiste"};
    } else if (who == "lab") {
        env->reset(true, labId);
        env->sql->changeId(DbFixture::labLogin());
        env->sql->changePwd(DbFixture::labPassword());
        seed.idCloudSociete2 = labId;
        seed.idCloudUser2 = kLabUser;
        // Seen from the laboratory, row 1 names the sending user in place of the company's
        // complement, and row 7 reads "Praticien" instead of "Prothésiste".
        expected = QStringList{"0:Société : =Cabinet du Parc",
                               "1:Emmeteur : =Alice Durand",
                               "2:Adresse : =4 place Bellecour",
                               "3:Code postal : =69002" + blanks,
                               "4:Ville : =Lyon",
                               "5:Téléphone : =0478000000",
                               "7:Activité :=Praticien"};
    } else {
        env->reset(false, practiceId);
        const uint contact = env->fx->insertLocal("contact", {{"IdUser", 1},
                                                              {"contactName", "Prothèses Martin"},
                                                              {"contactCplName", "Atelier"},
                                                              {"adresse", "9 rue Neuve"},
                                                              {"contactZip", "13001"},
                                                              {"contactCity", "Marseille"},
                                                              {"contactPhone", "0491000000"},
                                                              {"email", "martin@labo.test"}});
        seed.idCloudSociete2 = 0;
        // With the company id at 0 the contact id selects the local row. This is the one case that
        // expects an e-mail, in row 8.
        seed.idCloudUser2 = contact;
        expected =
            QStringList{"0:Société : =Prothèses Martin",   "1:Complément : =Atelier",   "2:Adresse : =9 rue Neuve",
                        "3:Code postal : =13001" + blanks, "4:Ville : =Marseille",      "5:Téléphone : =0491000000",
                        "7:Activité :=Prothésiste",        "8:Email :=martin@labo.test"};
    }
    auto w = env->openFully(env->insert(CaseFixture::record(seed)));
    QVERIFY(w);
    ModalCloser closer;
    QStringList rows;
    QString title;
    // Runs while the click is still waiting on the box. Title and rows are copied out here because
    // the box may no longer exist once the click returns; done(0) is what lets it return.
    closer.handleNext([&](QWidget* box) {
        title = box->windowTitle();
        rows = boxRows(box);
        qobject_cast<QDialog*>(box)->done(0);
        return true;
    });
    w->ui->butCollaborateur->setEnabled(true);
    QTest::mouseClick(w->ui->butCollaborateur, Qt::LeftButton);
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(title, QStringLiteral("Informations sur la société :"));
    QCOMPARE(rows, expected);
    // Reading the company must not leave the cloud connection open.
    QVERIFY(!env->sql->isCloudOpen());
}

void TestFicheLab::informationBoxWithoutCloud()
{
    env->reset(false, practiceId);
    env->sql->changeId(DbFixture::cloudLogin());
    // The wrong password makes the cloud login fail while the order itself still names a valid
    // laboratory.
    env->sql->changePwd(QStringLiteral("not the password"));
    FicheSeed seed;
    seed.avancement = 1;
    seed.idCloudFiche = 4412;
    seed.idCloudSociete = practiceId;
    seed.idCloudSociete2 = labId;
    auto w = env->openFully(env->insert(CaseFixture::record(seed)));
    QVERIFY(w);
    ModalCloser closer;
    w->chooseACollaborateur();
    // The closer was not armed, and no box may have appeared: without the cloud there is nothing
    // to show.
    QCOMPARE(closer.handledCount(), 0);
    // Puts the working password back, because the later tests share this environment.
    env->sql->changePwd(DbFixture::cloudPassword());
}

void TestFicheLab::acceptance_data()
{
    QTest::addColumn<uint>("takenBy");
    QTest::addColumn<bool>("taken");
    // A taker of 0 means that nobody has the order yet.
    QTest::newRow("free order") << 0u << true;
    QTest::newRow("taken by a colleague first") << kOtherLabUser << false;
}

void TestFicheLab::acceptance()
{
    QFETCH(uint, takenBy);
    QFETCH(bool, taken);
    env->reset(true, labId, kLabUser);
    env->sql->changeId(DbFixture::labLogin());
    env->sql->changePwd(DbFixture::labPassword());
    // The cloud order comes first because the local row must carry its generated id in
    // idCloudFiche.
    const uint cloudId = env->fx->insertCloud("fiche", {{"send", 1},
                                                        {"idCloudUser1", senderUser},
                                                        {"idCloudUser2", takenBy},
                                                        {"idCloudSociete", practiceId},
                                                        {"idCloudSociete2", labId},
                                                        {"nom_societe1", "Cabinet du Parc"},
                                                        {"nom_societe2", "Laboratoire Étoile"},
                                                        {"nom", "Lefèvre"},
                                                        {"avancement", 1}});
    FicheSeed seed;
    seed.avancement = 1;
    seed.send = 1;
    seed.idCloudFiche = cloudId;
    seed.idCloudSociete = practiceId;
    seed.idCloudSociete2 = labId;
    seed.idCloudUser1 = senderUser;
    const uint id = env->insert(CaseFixture::record(seed));
    auto w = env->openFully(id);
    QVERIFY(w);
    // Starts in viewing mode, so that the last check can tell that a refused take leaves the
    // window there.
    w->setVisualisation(true);
    ModalCloser closer;
    // A message is expected only on refusal; with a free order, one that appears fails the counts
    // below.
    if (!taken)
        closer.acceptNext();
    QCOMPARE(w->associateUser2ToFiche(0, cloudId, kLabUser), taken);
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.handledCount(), taken ? 0 : 1);
    const uint expectedTaker = taken ? kLabUser : takenBy;
    // The cloud row decides who has the order: 0 becomes 57 for a free order, while 58 stays 58.
    QCOMPARE(env->fx->scalarCloud("SELECT idCloudUser2 FROM fiche WHERE idFicheCloud = ?", {cloudId}).toUInt(),
             expectedTaker);
    // After a refusal the local row and the window stay at 0; the colleague's 58 is not copied
    // into them.
    QCOMPARE(env->column(id, "idCloudUser2").toUInt(), taken ? kLabUser : 0u);
    QCOMPARE(w->idCloudUser2, taken ? kLabUser : 0u);
    if (!taken)
        QVERIFY(w->visualisation);
}

QTEST_MAIN(TestFicheLab)
#include "tst_fiche_lab.moc"
