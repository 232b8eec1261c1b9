/*
 * Runs the Contacts dialog against a seeded local and cloud database, and checks both the list it
 * shows and the rows left in the contact table. init() seeds a company and builds a user before
 * each test, and cleanup() drops the dialog before the user. A test puts its rows in the database,
 * opens the dialog, then compares list payloads of the form "cloud id;local id;name". Menus and
 * message boxes block the code that opens them, so a test queues its answers on a ModalCloser, or
 * passes them to driveModal, before it triggers the action.
 */
#include "labsdbtest.h"

#include <contacts.h>
#include <labfixture.h>
#include <market.h>
#include <marketitem.h>
#include <utilisateur.h>

#include <QCommandLinkButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace LabsTest;
using namespace MapTest;

namespace {

// handEntryForm() writes this id as a literal 7 in its SQL text, so the two must change together.
constexpr int USER = 7;

// The state deleteOutcomes() prepares before it deletes a contact. CaseInProgress and ClosedCase
// add a case with avancement 1 or 5, DeleteFails installs a trigger, and Free prepares nothing.
enum class Target { Free, CaseInProgress, ClosedCase, DeleteFails };

} // namespace

// QTest stores column values in a QVariant, so addColumn<Target>() and QFETCH need the type
// registered. The macro has to stand at global scope, after the enum.
Q_DECLARE_METATYPE(Target)

class tst_Contacts : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbFixture> m_fx;
    MapService m_service;
    Company m_company;
    std::unique_ptr<utilisateur> m_user;
    // Declared after m_company and m_user because it receives raw pointers to both. Members are
    // destroyed in reverse order, so the dialog goes first.
    std::unique_ptr<Contacts> m_dialog;

    // Inserts a contact with contactIdCloud 0, which is how a hand-entered lab differs from a
    // cloud lab. Entries in more replace the default columns: {"IdUser", USER + 1} turns owner 7
    // into owner 8. The result is used as the row's IdContact.
    uint handContact(const QString& name, const QDateTime& lastUse, const QVariantMap& more = {})
    {
        QVariantMap row{{"IdUser", USER},
                        {"contactIdCloud", 0},
                        {"contactName", name},
                        {"contactCplName", "Prothèses"},
                        {"contactZip", "75A01"},
                        {"contactCity", "PARIS"},
                        {"contactPhone", "+33,1X"},
                        {"email", "nord@labo.test"},
                        {"contactDateLastUse", lastUse},
                        {"adresse", "2 Rue du Nord"}};
        // Assigning by key overwrites a default that exists and adds a column that does not, so no
        // column is given twice.
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            row[it.key()] = it.value();
        return m_fx->insertLocal("contact", row);
    }
    // Creates a company in the cloud database, then links it to the user through the program's own
    // addContactCloud(). Two ids come out: the cloud id through idCloud, which must not be null,
    // and the local IdContact as the result. A result of 0 means the link failed, so callers check
    // it.
    uint cloudContact(const QString& login, uint* idCloud)
    {
        *idCloud = LabFixture::addCloudCompany(*m_fx, login, {{"nom", "Labo " + login}});
        if (!m_company.sql->addContactCloud(USER, *idCloud))
            return 0;
        return m_fx->scalarLocal("SELECT IdContact FROM contact WHERE contactIdCloud = ?", {*idCloud}).toUInt();
    }
    // Uses show() instead of exec() so that the test goes on while the dialog is open. The rows a
    // test expects are inserted before this call.
    void openDialog()
    {
        m_dialog =
            std::make_unique<Contacts>(m_company.sql.get(), m_user.get(), m_company.idCloud, m_company.soc.get());
        m_dialog->show();
    }
    // Rows that are not marketItem are skipped, so the result can be shorter than the list's
    // count().
    QStringList payloads()
    {
        QStringList out;
        for (int i = 0; i < m_dialog->list()->count(); ++i)
            if (auto* item = dynamic_cast<marketItem*>(m_dialog->list()->item(i)))
                out << item->nom;
        return out;
    }
    // Compares the second field of the payload: "12;34;Labo" belongs to contact 34. Returns -1
    // when no row matches. A missing or non-numeric field converts to 0, so callers must pass a
    // real, non-zero id.
    int rowOf(uint idContact)
    {
        for (int i = 0; i < m_dialog->list()->count(); ++i)
            if (auto* item = dynamic_cast<marketItem*>(m_dialog->list()->item(i)))
                if (item->nom.section(QLatin1Char(';'), 1, 1).toUInt() == idContact)
                    return i;
        return -1;
    }
    // Makes the row current, then emits the menu signal directly with the centre of the row. The
    // menu runs inside that emit, so the answers must already be queued on a ModalCloser.
    void contextMenu(int row)
    {
        QListWidget* list = m_dialog->list();
        list->setCurrentItem(list->item(row));
        emit list->customContextMenuRequested(list->visualItemRect(list->item(row)).center());
    }
    // Asks the table and not the list, so a test can tell a row that only vanished from the
    // display from one that was deleted.
    int contactCount(uint idContact)
    {
        return m_fx->scalarLocal("SELECT COUNT(*) FROM contact WHERE IdContact = ?", {idContact}).toInt();
    }
    // Types into the hand-entry form's fields (through their validators) and clicks its button.
    static ModalCloser::Handler fillForm(const QStringList& typed, QStringList* shown = nullptr,
                                         QStringList* prefill = nullptr)
    {
        // The handler runs later, when the form opens. It copies typed, but of shown and prefill
        // it copies only the pointers, so those lists must outlive the form. It returns false when
        // a field or the button is not found.
        return [=](QWidget* form) {
            // The fields run in this order: name, complement, street, postal code, city,
            // telephone, email.
            for (int i = 0; i < 7; ++i) {
                auto* edit = form->findChild<QLineEdit*>(QStringLiteral("field%1").arg(i));
                if (!edit)
                    return false;
                // Read before any typing, so it holds what the dialog itself put in the field.
                if (prefill)
                    *prefill << edit->text();
                // A null QString, or an index past the end of typed, leaves the field as it is. An
                // empty but non-null string such as "" clears it.
                if (i < typed.size() && !typed.at(i).isNull()) {
                    edit->clear();
                    QTest::keyClicks(edit, typed.at(i));
                }
                // Read after the typing, so it holds what the field accepted, which may be less
                // than what was typed.
                if (shown)
                    *shown << edit->text();
            }
            auto* button = form->findChild<QPushButton*>(QStringLiteral("formButton"));
            if (!button)
                return false;
            button->click();
            return true;
        };
    }

private slots:
    void initTestCase()
    {
        // A failed check in initTestCase() makes QTest skip the tests of the class, so a missing
        // database or service is reported once instead of in each test.
        m_fx = std::make_unique<DbFixture>();
        QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        QVERIFY2(warmUpWebEngine(), "the web engine did not show a first page");
    }

    void init()
    {
        DB_REQUIRE_CLOUD(*m_fx);
        // A run that stopped before cleanup() can leave the trigger behind, and then each delete
        // on contact would fail. It is dropped here as well as in cleanup().
        m_fx->execLocal(QStringLiteral("DROP TRIGGER IF EXISTS contact_keep"));
        // rawAdresseData must not be empty, because without it the cloud search is refused;
        // cloudSearchRefused() clears it to get that refusal.
        // labAddedFromTheSearchWindowShowsAtOnce() places its lab only 1000 units from this lat
        // and lon.
        QVERIFY(m_company.seed(
            *m_fx, {{"rawAdresseData", "<type>street_address</type>"}, {"lat", 43296482}, {"lon", 5369780}}));
        // Takes the sql pointer of m_company, so the company has to be seeded first.
        m_user = std::make_unique<utilisateur>(m_company.sql.get());
        m_user->idUtilisateur = USER;
    }

    void cleanup()
    {
        // The dialog holds a raw pointer to the user and therefore goes first.
        m_dialog.reset();
        m_user.reset();
        m_fx->execLocal(QStringLiteral("DROP TRIGGER IF EXISTS contact_keep"));
    }

    void emptyList()
    {
        openDialog();
        QListWidget* list = m_dialog->list();
        // The notice is itself a row, so an empty list also counts 1. Only the disabled state
        // tells it from a list with one contact.
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Liste de laboratoires vide."));
        QVERIFY(!list->isEnabled());
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Liste de contacts"));
    }

    void rowsAndPayloads()
    {
        const uint hand = handContact(QStringLiteral("Labo Nord"), QDateTime::currentDateTimeUtc().addDays(-3));
        // Belongs to user 8 and must not appear in the list of user 7.
        handContact(QStringLiteral("Autre"), QDateTime::currentDateTimeUtc().addDays(-1), {{"IdUser", USER + 1}});
        uint idCloud = 0;
        const uint cloud = cloudContact(QStringLiteral("azur"), &idCloud);
        QVERIFY(cloud != 0);
        // An old stamp: the refresh at listing time brings the cloud lab first again.
        QVERIFY(m_fx->execLocal(QStringLiteral("UPDATE contact SET contactDateLastUse = ? WHERE IdContact = ?"),
                                {QDateTime::currentDateTimeUtc().addDays(-30), cloud}));
        // Renames the lab in the cloud database only. The new name in the payload below shows that
        // opening the list refreshes the local copy.
        QVERIFY(m_fx->execCloud(QStringLiteral("UPDATE societe SET nom = 'Labo Azur renamed' WHERE idSocieteCloud = ?"),
                                {idCloud}));
        openDialog();
        QListWidget* list = m_dialog->list();
        QVERIFY(list->isEnabled());
        // The cloud lab comes first although its stamp was set 30 days back and the hand-entered
        // one is 3 days old. A hand-entered lab has 0 as its first field.
        QCOMPARE(payloads(), QStringList({QStringLiteral("%1;%2;Labo Azur renamed").arg(idCloud).arg(cloud),
                                          QStringLiteral("0;%1;Labo Nord").arg(hand)}));
        // The display lowers the case of postal code, city and telephone: "75A01" becomes "75a01",
        // "PARIS" becomes "paris" and "+33,1X" becomes "+33,1x". Name, complement and street keep
        // theirs.
        QCOMPARE(list->item(1)->text(),
                 QStringLiteral(
                     "\nLabo Nord\n   Prothèses\n   2 Rue du Nord\n   75a01 paris\n   +33,1x\n   nord@labo.test\n"));
        QCOMPARE(list->item(0)->text(),
                 QStringLiteral("\nLabo Azur renamed\n   Cpl azur\n   1 rue azur\n   75001 paris\n"
                                "   0102030405\n   azur@labs.test\n"));
        QCOMPARE(list->item(1)->data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignTop));
        // Stored as typed.
        QCOMPARE(m_fx->scalarLocal("SELECT contactCity FROM contact WHERE IdContact = ?", {hand}).toString(),
                 QStringLiteral("PARIS"));
    }

    void pickHandsTheLabAndCloses()
    {
        const uint hand = handContact(QStringLiteral("Labo Nord"), QDateTime::currentDateTimeUtc());
        // Built without openDialog() because exec() below shows the dialog itself and returns the
        // result to check.
        m_dialog =
            std::make_unique<Contacts>(m_company.sql.get(), m_user.get(), m_company.idCloud, m_company.soc.get());
        QSignalSpy picked(m_dialog.get(), &Contacts::contactClicked);
        int result = -1;
        driveModal(
            [&](QWidget*) {
                // Filling the list twice must not make one click count twice; the single
                // contactClicked signal checked below depends on it.
                m_dialog->GetContacts();
                m_dialog->GetContacts();
                QListWidget* list = m_dialog->list();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
            },
            [&] { result = m_dialog->exec(); });
        QCOMPARE(result, 1);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.first().first().toString(), QStringLiteral("0;%1;Labo Nord").arg(hand));
    }

    void deleteOutcomes_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<Target>("target");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("message");
        // A closed case blocks the deletion just as one in progress does, so the rows for both
        // expect this same text.
        const QString inUse = QStringLiteral(
            "Impossible de supprimer ce contact car il est associé à une ou plusieurs de vos fiches en cours.");
        QTest::newRow("cloud lab, free") << true << Target::Free << false << "";
        QTest::newRow("cloud lab, case in progress") << true << Target::CaseInProgress << true << inUse;
        QTest::newRow("cloud lab, closed case") << true << Target::ClosedCase << true << inUse;
        QTest::newRow("hand-entered lab, free") << false << Target::Free << false << "";
        QTest::newRow("hand-entered lab, closed case") << false << Target::ClosedCase << true << inUse;
        QTest::newRow("hand-entered lab, delete fails")
            << false << Target::DeleteFails << true << "La suppression de ce contact a échoué.";
    }
    void deleteOutcomes()
    {
        QFETCH(bool, cloud);
        QFETCH(Target, target);
        QFETCH(bool, kept);
        QFETCH(QString, message);
        // Stays 0 for a hand-entered lab. The case below is then linked through the local id,
        // while for a cloud lab it is linked through the cloud id and the local id is 0.
        uint idCloud = 0;
        const uint other = handContact(QStringLiteral("Autre"), QDateTime::currentDateTimeUtc().addDays(-5));
        const uint id = cloud ? cloudContact(QStringLiteral("azur"), &idCloud)
                              : handContact(QStringLiteral("Labo Nord"), QDateTime::currentDateTimeUtc());
        QVERIFY(id != 0);
        if (target == Target::CaseInProgress || target == Target::ClosedCase)
            LabFixture::addLocalCase(*m_fx, USER, idCloud, cloud ? 0 : id,
                                     {{"avancement", target == Target::ClosedCase ? 5 : 1}});
        // Makes the database refuse each delete on contact, so the failure happens in the SQL
        // statement and not in the check for cases. cleanup() drops the trigger.
        if (target == Target::DeleteFails)
            QVERIFY2(m_fx->execLocal(QStringLiteral("CREATE TRIGGER contact_keep BEFORE DELETE ON contact FOR EACH ROW "
                                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'kept'")),
                     "trigger");
        openDialog();
        QCOMPARE(m_dialog->list()->count(), 2);
        ModalCloser closer;
        // Queued before the menu opens. A refused deletion shows a second modal, the error box,
        // which needs its own answer.
        closer.triggerNext(QStringLiteral("Supprimer"));
        if (!message.isEmpty())
            closer.acceptNext();
        contextMenu(rowOf(id));
        QCOMPARE(closer.seen().first().actions, QStringList({"Supprimer", "Modifier"}));
        if (!message.isEmpty()) {
            // The menu and the error box make two; a successful deletion shows only the menu.
            QCOMPARE(closer.handledCount(), 2);
            QCOMPARE(closer.last().title, QStringLiteral("Erreur"));
            QCOMPARE(closer.last().text, message);
        } else {
            QCOMPARE(closer.handledCount(), 1);
        }
        QCOMPARE(closer.unexpectedCount(), 0);
        QCOMPARE(rowOf(id) >= 0, kept);
        QCOMPARE(contactCount(id), kept ? 1 : 0);
        QCOMPARE(m_dialog->list()->count(), kept ? 2 : 1);
        // The unrelated contact must remain in each row, whatever happens to the chosen one.
        QVERIFY(rowOf(other) >= 0);
    }

    void noActionOrNoSelectionDoesNothing()
    {
        const uint id = handContact(QStringLiteral("Labo Nord"), QDateTime::currentDateTimeUtc());
        openDialog();
        ModalCloser closer;
        closer.rejectNext();
        contextMenu(0);
        // The signal is emitted by hand after this, because contextMenu() would make a row current
        // again and undo the cleared selection.
        m_dialog->list()->clearSelection();
        closer.triggerNext(QStringLiteral("Supprimer"));
        emit m_dialog->list()->customContextMenuRequested(QPoint(1, 1));
        // The menu opened both times and no message box followed.
        QCOMPARE(closer.handledCount(), 2);
        QCOMPARE(closer.unexpectedCount(), 0);
        QCOMPARE(contactCount(id), 1);
        QCOMPARE(m_dialog->list()->count(), 1);
    }

    void modifyOutcomes()
    {
        uint idCloud = 0;
        const uint cloud = cloudContact(QStringLiteral("azur"), &idCloud);
        const uint hand = handContact(QStringLiteral("Labo Nord"), QDateTime::currentDateTimeUtc().addDays(-2));
        // Links a case to the hand-entered lab, so the test can check that the case's copy of the
        // lab name follows the change.
        const uint kase = LabFixture::addLocalCase(*m_fx, USER, 0, hand);
        openDialog();
        QSignalSpy updated(m_dialog.get(), &Contacts::contactUpdated);

        ModalCloser closer;
        closer.triggerNext(QStringLiteral("Modifier"));
        closer.acceptNext();
        contextMenu(rowOf(cloud));
        QCOMPARE(closer.last().title, QStringLiteral("Erreur"));
        QCOMPARE(closer.last().text, QStringLiteral("Impossible de modifier un contact cloud."));
        QCOMPARE(updated.count(), 0);

        QStringList prefill;
        // Only field 0, the name, and field 5, the telephone, are typed. The null strings between
        // them keep the stored values.
        closer.triggerNext(QStringLiteral("Modifier"));
        closer.handleNext(
            fillForm({"Labo Sud", QString(), QString(), QString(), QString(), "+33,999"}, nullptr, &prefill));
        contextMenu(rowOf(hand));
        QCOMPARE(closer.last().title, QStringLiteral("Modifier un laboratoire"));
        // The form offers the values as stored, "75A01" and "PARIS", not the lower-case forms of
        // the list.
        QCOMPARE(prefill, QStringList({"Labo Nord", "Prothèses", "2 Rue du Nord", "75A01", "PARIS", "+33,1X",
                                       "nord@labo.test"}));
        QCOMPARE(updated.count(), 1);
        QCOMPARE(m_fx->scalarLocal("SELECT contactName FROM contact WHERE IdContact = ?", {hand}).toString(),
                 QStringLiteral("Labo Sud"));
        QCOMPARE(m_fx->scalarLocal("SELECT contactPhone FROM contact WHERE IdContact = ?", {hand}).toString(),
                 QStringLiteral("+33,999"));
        QCOMPARE(m_fx->scalarLocal("SELECT nom_societe2 FROM fiche WHERE idFiche = ?", {kase}).toString(),
                 QStringLiteral("Labo Sud"));
        QVERIFY(payloads().contains(QStringLiteral("0;%1;Labo Sud").arg(hand)));
        QCOMPARE(closer.unexpectedCount(), 0);
    }

    void handEntryForm()
    {
        openDialog();
        ModalCloser closer;
        QStringList shown;
        // 35 characters for the name, letters, blanks and dots in the telephone.
        closer.handleNext(fillForm({QString(35, QLatin1Char('N')), "Cpl", "1 Rue Basse", "19100", "BRIVE",
                                    "+33,123 abc.45", "labo@brive.test"},
                                   &shown));
        m_dialog->findChild<QCommandLinkButton*>(QStringLiteral("ajoutManuel"))->click();
        QCOMPARE(closer.last().title, QStringLiteral("Ajouter un laboratoire"));
        // The name field stops at 30 characters, so the last 5 of the 35 typed are lost.
        QCOMPARE(shown.at(0), QString(30, QLatin1Char('N')));
        // The field keeps the plus sign, the comma and the digits: "+33,123 abc.45" loses its
        // blank, its letters and its dot.
        QCOMPARE(shown.at(5), QStringLiteral("+33,12345"));
        QSqlQuery q(m_fx->local());
        QVERIFY(q.exec(QStringLiteral("SELECT contactName, contactCplName, contactZip, contactCity, contactPhone, "
                                      "email, adresse, contactIdCloud FROM contact WHERE IdUser = 7")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString(30, QLatin1Char('N')));
        QCOMPARE(q.value(1).toString(), QStringLiteral("Cpl"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("19100"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("BRIVE"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("+33,12345"));
        QCOMPARE(q.value(5).toString(), QStringLiteral("labo@brive.test"));
        QCOMPARE(q.value(6).toString(), QStringLiteral("1 Rue Basse"));
        QCOMPARE(q.value(7).toUInt(), 0u);
        QVERIFY(!q.next());
        // A count of 1 would also fit the notice for an empty list, so the enabled state is
        // checked as well.
        QCOMPARE(m_dialog->list()->count(), 1);
        QVERIFY(m_dialog->list()->isEnabled());

        // Without a name nothing is stored, and the user is told after the form closed.
        closer.handleNext(fillForm({"", "Cpl"}));
        closer.acceptNext();
        m_dialog->findChild<QCommandLinkButton*>(QStringLiteral("ajoutManuel"))->click();
        QCOMPARE(closer.last().title, QStringLiteral("Saisie incorrecte"));
        QCOMPARE(closer.last().text, QStringLiteral("Le champ \"nom\" est obligatoire."));
        // The one row is the lab stored in the first half of this test.
        QCOMPARE(m_fx->scalarLocal("SELECT COUNT(*) FROM contact").toInt(), 1);
        QCOMPARE(closer.unexpectedCount(), 0);
    }

    void cloudSearchRefused_data()
    {
        QTest::addColumn<bool>("internet");
        QTest::addColumn<QString>("title");
        QTest::newRow("no internet") << false << "Erreur de connexion";
        QTest::newRow("no company address") << true << "Recherche sur le Cloud impossible";
    }
    void cloudSearchRefused()
    {
        QFETCH(bool, internet);
        QFETCH(QString, title);
        const QString checkUrl = qEnvironmentVariable("CHROMALYNE_TEST_INTERNET_URL");
        // The altered address makes the internet check fail. In the other row the check passes and
        // the cleared company address causes the refusal.
        if (!internet)
            setSetting(QStringLiteral("Internet/checkUrl"), checkUrl + QStringLiteral("error"));
        else
            m_company.soc->rawAdresseData.clear();
        openDialog();
        ModalCloser closer;
        closer.acceptNext();
        m_dialog->findChild<QCommandLinkButton*>(QStringLiteral("ajoutCloud"))->click();
        // Put back before the checks, because a failing QCOMPARE returns at once and would leave
        // the wrong address to later tests.
        setSetting(QStringLiteral("Internet/checkUrl"), checkUrl);
        QCOMPARE(closer.handledCount(), 1);
        QCOMPARE(closer.last().title, title);
        QCOMPARE(closer.unexpectedCount(), 0);
    }

    void labAddedFromTheSearchWindowShowsAtOnce()
    {
        const uint lab = LabFixture::addCloudCompany(*m_fx, QStringLiteral("voisin"),
                                                     {{"nom", "Labo Voisin"}, {"lat", 43297482}, {"lon", 5370780}});
        openDialog();
        bool shownBeforeClose = false;
        // A failing QVERIFY inside the lambda leaves only the lambda. This flag lets the outer
        // function notice that the search never finished.
        bool searched = false;
        driveModal(
            [&](QWidget* w) {
                auto* window = qobject_cast<market*>(w);
                QVERIFY(window);
                QVERIFY(waitUntil([&] { return window->resultList()->count() == 1; }, 60000));
                searched = true;
                // Qt runs slots in the order they were connected, so a slot the dialog connected
                // earlier has run by now. The flag records that the lab is listed while the window
                // is still open.
                connect(window, &market::selectCloudCol, this, [&](uint) {
                    shownBeforeClose = window->isVisible() && payloads().size() == 1
                                       && payloads().first().endsWith(QLatin1String(";Labo Voisin"));
                });
                QListWidget* list = window->resultList();
                const QPoint at = list->visualItemRect(list->item(0)).center();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
                QVERIFY(!window->isVisible());
            },
            [&] { m_dialog->findChild<QCommandLinkButton*>(QStringLiteral("ajoutCloud"))->click(); });
        QVERIFY(searched);
        QVERIFY(shownBeforeClose);
        // The click and the double click on the same result must store the lab once.
        QCOMPARE(m_fx->scalarLocal("SELECT COUNT(*) FROM contact WHERE contactIdCloud = ?", {lab}).toInt(), 1);
        QVERIFY(m_dialog->list()->isEnabled());
        QCOMPARE(payloads().size(), 1);
    }
};

MAPTEST_MAIN(tst_Contacts)
#include "tst_contacts.moc"
