// Order deadlines of the case list, with days counted back from the cloud server's own date:
// flags, notices, automatic changes on both databases, the incoming-order box and the summary.
#include "modalcloser.h"
#include "windowworld.h"

#include <casefixture.h>

#include <fichebutton.h>
#include <fichefixture.h>
#include <flowlayout.h>
#include <messenger.h>
#include <scrolltext.h>
#include <societe.h>
#include <utilisateur.h>

#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QtTest>

namespace {

// The ids differ from each other and from the bare 600 and 602 used further down, so a check on
// idCloudUser2 can tell which user holds an order.
constexpr uint kLabUser = 601;
constexpr uint kPracticeUser = 501;
constexpr uint kSenderUser = 502;

} // namespace

// Each test opens a fresh window with openAs, writes one order of a chosen age with seedOrder,
// arms a ModalCloser and then runs either refresh or the page build directly. It then compares the
// local row, the cloud row, the commandes row and what the window displays. The data functions
// hold the limits as rows just below, at and beyond each day count.
class TestDeadlines : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbFixture> m_fx;
    // Declared after m_fx, which it is built from, so it is destroyed first.
    std::unique_ptr<WindowWorld> m_world;
    // Cloud id of the opposite party: the practice when the window is the laboratory's, the
    // laboratory otherwise. Zero makes openAs fail.
    uint m_otherCompany = 0;
    // Read once per openAs. If the server's date changes between that and the refresh, refresh()
    // returns false and the test stops there instead of counting one day wrong.
    QDate m_cloudToday;

    Hueward* w() const { return m_world->window; }

    // Must come first in a test: it opens the window for one side, empties the orders and creates
    // the other company, and seedOrder relies on the ids this leaves behind. It returns false when
    // the window, the login, the cloud date or the company is not available.
    bool openAs(bool lab)
    {
        const uint userCloud = lab ? kLabUser : kPracticeUser;
        if (!m_world->open(true, {{"Martin", "Paul", "Dr.", QString::number(userCloud)}}, lab))
            return false;
        // Leftover orders of a previous row would add tiles, notices and boxes, and the tests
        // compare those as complete lists.
        m_fx->clearLocal({"fiche"});
        m_fx->clearCloud({"fiche", "commandes"});
        // The other company takes the login opposite to the window's side: a laboratory window
        // faces the cloud login, a practice window the laboratory login. seedOrder writes the same
        // two logins into commandes.
        m_otherCompany =
            SocieteFixture::seedCloudCompany(m_fx.operator*(), lab ? DbFixture::cloudLogin() : DbFixture::labLogin(),
                                             {{"nom", lab ? "Cabinet du Parc" : "Laboratoire Étoile"}});
        // The user handed to open() is taken to be the row with the highest local id.
        const uint userId = m_fx->scalarLocal("SELECT MAX(idUtilisateur) FROM utilisateur").toUInt();
        if (!w()->user->connect(userId))
            return false;
        // Days are written back from the cloud server's own date; the window learns it from
        // its refresh.
        m_cloudToday = w()->sqlTools->getCloudDate();
        // A null date cannot equal the valid m_cloudToday, so refresh() returns true only when the
        // click itself has set the date.
        w()->cloudDate = QDate();
        // Copies left by an earlier row would be counted by archivePdfs.
        QDir(w()->archiveRoot()).removeRecursively();
        return m_cloudToday.isValid() && m_otherCompany != 0;
    }

    // The refresh as the button runs it: the cloud's date, the synchronisation, the lists.
    bool refresh()
    {
        // Boxes raised by the refresh are answered while this call is still running, so a
        // ModalCloser has to be armed before refresh() is called.
        w()->on_refreshFiches_clicked();
        return w()->cloudDate == m_cloudToday;
    }

    // The archive copies written under the logged user's archive folder.
    QStringList archivePdfs() const
    {
        QStringList out;
        // A missing folder simply yields no file, so the list is empty when nothing was archived.
        QDirIterator it(w()->archiveRoot(), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        return out;
    }

    // Extracts the text with the external pdftotext tool, where "-" sends the result to standard
    // output. If the tool cannot be started the text is empty, and the caller's search for a name
    // fails.
    static QString pdfText(const QString& file)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Reads one value with the id bound to the single question mark. The statement goes through
    // fromLatin1, so keep it to ASCII: accented letters from a UTF-8 source would be garbled.
    QVariant cloud(const char* sql, uint cloudId) { return m_fx->scalarCloud(QString::fromLatin1(sql), {cloudId}); }
    QVariant local(const char* sql, uint id) { return m_fx->scalarLocal(QString::fromLatin1(sql), {id}); }

    // One order between this company and the other one, on the cloud and in the local copy of
    // this side, last changed `days` days before `reference`.
    uint seedOrder(bool incoming, int avancement, uint taker, int days, const QDate& reference, float version = 1.201f)
    {
        // Own and other company swap roles with the direction: for an incoming order the other
        // company is the sender and this one the laboratory, for an outgoing order the reverse.
        const uint own = w()->company->idCloud;
        const uint sender = incoming ? m_otherCompany : own;
        const uint lab = incoming ? own : m_otherCompany;
        // Noon UTC keeps the calendar day unchanged when the time is converted to a zone less than
        // twelve hours away, so the day count does not shift. With a reference of 20 May and 10
        // days, the order is dated 10 May, 12:00.
        const QDateTime modified(reference.addDays(-days), QTime(12, 0), Qt::UTC);
        // The cloud row is written first because both the commandes row and the local copy need
        // its id.
        const uint cloudId = m_fx->insertCloud("fiche", {{"send", 1},
                                                         {"idCloudUser1", incoming ? kSenderUser : kPracticeUser},
                                                         {"idCloudUser2", taker},
                                                         {"idCloudSociete", sender},
                                                         {"idCloudSociete2", lab},
                                                         {"nom_societe1", "Cabinet du Parc"},
                                                         {"nom_societe2", "Laboratoire Étoile"},
                                                         {"date_modif", modified},
                                                         {"nom", "Lefèvre"},
                                                         {"prenom", "Hélène"},
                                                         {"avancement", avancement}});
        // etat starts equal to avancement, but the two can part later: a rejection is expected to
        // leave avancement 0 and etat -1, and a closed order has no cloud fiche while its
        // commandes row stands at 3.
        m_fx->insertCloud("commandes", {{"loginEmetteur", DbFixture::cloudLogin()},
                                        {"loginLaboratoire", DbFixture::labLogin()},
                                        {"dateCommande", modified},
                                        {"etat", avancement},
                                        {"idCloudFiche", cloudId}});
        FicheSeed card;
        card.idCloudFiche = cloudId;
        card.send = 1;
        card.idUser = 0;
        card.idCloudUser1 = incoming ? kSenderUser : kPracticeUser;
        card.idCloudUser2 = taker;
        card.idCloudSociete = sender;
        card.idCloudSociete2 = lab;
        card.avancement = uint(avancement);
        // The same date goes into both copies and into commandes, so the age is the same whichever
        // is read.
        card.date_modif = modified;
        card.version = version;
        // Seven teeth, one more than the acceptance box spells out: it lists six and ends with
        // "+1...". Changing the count changes the text expected in incoming().
        card.teeth = {11, 12, 13, 21, 22, 23, 24};
        card.order = QStringList{QStringLiteral("11"), QStringLiteral("Zircone")};
        card.exigence = 2;
        const uint id = m_fx->insertLocal("fiche", card.localRow());
        // The local id exists only after the local insert, so the link from the cloud row back to
        // it is written last.
        m_fx->execCloud("UPDATE fiche SET idFiche = ? WHERE idFicheCloud = ?", {id, cloudId});
        return id;
    }

    // Collects the texts of the deadline notices now on the message panel. Nothing is merged, so a
    // notice posted twice makes the list comparison fail.
    QStringList notices() const
    {
        // Notices taken off the panel by a later build are deleted later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The panel may hold other messages; filtering on the object name ficheTime keeps them out
        // of the result.
        QStringList out;
        for (ScrollText* t : w()->messages->findChildren<ScrollText*>())
            if (t->objectName() == QLatin1String("ficheTime"))
                out << t->text();
        return out;
    }

    // Finds the order's button by walking the layout of current orders, and returns null when
    // there is none. Layout items without a widget are skipped, since the cast of a null pointer
    // gives null.
    FicheButton* tile(uint id) const
    {
        for (int i = 0; i < w()->ficheCoursLayout->count(); ++i)
            if (auto* t = qobject_cast<FicheButton*>(w()->ficheCoursLayout->itemAt(i)->widget()))
                if (t->getFicheId() == id)
                    return t;
        return nullptr;
    }

    // Identifies an icon by its pixels, because a label keeps no trace of the file its pixmap came
    // from.
    static bool showsIcon(FicheButton* t, const char* path)
    {
        // Image equality depends on size and format as well as content, so both sides are
        // converted to ARGB32 and the reference is drawn at 20 by 20.
        const QImage a = t->iconLabel()->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage b =
            QIcon(QString::fromLatin1(path)).pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
        return a == b;
    }

    bool localExists(uint id)
    {
        return m_fx->scalarLocal("SELECT COUNT(*) FROM fiche WHERE idFiche = ?", {id}).toInt() == 1;
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<DbFixture>();
        QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
        DB_REQUIRE_CLOUD(*m_fx);
        // The incoming-order box loads the order into a case window, which needs guides.
        QVERIFY(CaseFixture::writeGuides());
        // One world serves the whole run; openAs reopens its window for each row.
        m_world = std::make_unique<WindowWorld>(*m_fx);
    }

    // Takes the window down while the database fixture is still there.
    void cleanupTestCase() { m_world.reset(); }

    // An incoming order nobody accepted, at the laboratory, met by the refresh of the lists.
    void incoming_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("tooNew");
        // Says that the delay has run out. The clock icon is expected only when no answer was
        // given as well, and can be checked only if the tile survives.
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("answer"); // "" none, "accept", "reject"
        QTest::addColumn<bool>("kept");      // local row still there
        QTest::addColumn<QString>("summary");
        // The order's id is not known until it is seeded, so the rows carry #ID# in its place. The
        // days left are 10 minus the age: 7 on day 3, 1 on day 9.
        const QString n1 = "Le délai d'acceptation de la commande numéro %1 est dépassé.Il vous reste %2 jour(s) pour "
                           "effectuer une action, après quoi elle sera renvoyée à l'expéditeur.";
        // Last day without any sign; the flag and the notice start on day 3.
        QTest::newRow("day 2") << 2 << false << false << ""
                               << "" << true << "";
        QTest::newRow("day 3") << 3 << false << true << n1.arg(QStringLiteral("#ID#"), QStringLiteral("7")) << ""
                               << true << "";
        QTest::newRow("day 9") << 9 << false << true << n1.arg(QStringLiteral("#ID#"), QStringLiteral("1")) << ""
                               << true << "";
        // From day 10 the notice gives way to a box that asks for a decision during the refresh.
        QTest::newRow("day 10, accepted") << 10 << false << false << ""
                                          << "accept" << true << "";
        QTest::newRow("day 10, rejected") << 10 << false << true << ""
                                          << "reject" << false << "";
        // Leaving the box by Escape, or by closing it as in the next row, has the same outcome as
        // the reject button: the local row goes.
        QTest::newRow("day 10, Escape") << 10 << false << true << ""
                                        << "escape" << false << "";
        QTest::newRow("day 10, box closed") << 10 << false << true << ""
                                            << "close" << false << "";
        // At day 30 no question is asked. The order is rejected directly and only the summary box
        // reports it.
        QTest::newRow("day 30") << 30 << false << false << ""
                                << "" << false << "Rejetées : %1\n";
        // An order of version 2.5 follows the same path up to day 9. At day 10 it is rejected
        // without the question that a 1.201 order gets, as the next row shows.
        QTest::newRow("too new, day 9") << 9 << true << true << n1.arg(QStringLiteral("#ID#"), QStringLiteral("1"))
                                        << "" << true << "";
        QTest::newRow("too new, day 10") << 10 << true << false << ""
                                         << "" << false << "Rejetées : %1\n";
    }

    // Seeds an order in state 1 with taker 0, which is what makes it unaccepted, then lets one
    // refresh apply the delay and checks both databases, the tile, the notice and the boxes.
    void incoming()
    {
        QFETCH(int, days);
        QFETCH(bool, tooNew);
        QFETCH(bool, flagged);
        QFETCH(QString, notice);
        QFETCH(QString, answer);
        QFETCH(bool, kept);
        QFETCH(QString, summary);
        QVERIFY(openAs(true));
        const uint id = seedOrder(true, 1, 0, days, m_cloudToday, tooNew ? 2.5f : 1.201f);
        QVERIFY(id);
        // Read before the refresh, since a rejection deletes the local row that holds it.
        const uint cloudId = local("SELECT idCloudFiche FROM fiche WHERE idFiche = ?", id).toUInt();
        // The reactions are queued before the refresh, because the boxes appear inside it. Rows
        // with an empty answer and an empty summary queue nothing, so a box that turns up there is
        // unexpected.
        ModalCloser closer;
        if (answer == "accept")
            closer.clickNext(QStringLiteral("Accepter la commande"));
        else if (answer == "reject")
            closer.clickNext(QStringLiteral("Rejeter la commande"));
        else if (answer == "escape")
            closer.handleNext([](QWidget* box) {
                QTest::keyClick(box, Qt::Key_Escape);
                return true;
            });
        else if (answer == "close")
            closer.handleNext([](QWidget* box) { return box->close(); });
        if (!summary.isEmpty())
            closer.acceptNext();
        QVERIFY(refresh());
        // The list of boxes seen serves only as the failure message, so that an unexpected box can
        // be recognised from the test log.
        QStringList seen;
        for (const ModalCloser::Seen& b : closer.seen())
            seen << b.className + ": " + b.title + ": " + b.text;
        QVERIFY2(closer.unexpectedCount() == 0, qPrintable(seen.join(" | ")));
        // One handled box for an answer and one for a summary: "accept" gives 1 + 0, day 30 gives
        // 0 + 1, day 2 gives 0.
        QCOMPARE(closer.handledCount(), int(!answer.isEmpty()) + int(!summary.isEmpty()));

        QCOMPARE(localExists(id), kept);
        FicheButton* t = tile(id);
        QCOMPARE(t != nullptr, kept);
        if (t)
            QCOMPARE(showsIcon(t, ":/Icon/icon/temps_limite.png"), flagged && answer.isEmpty());
        // The whole list is compared, so a row without a notice also proves that none was posted.
        // The replacement works on a copy because replace() changes the string in place.
        QCOMPARE(notices(),
                 notice.isEmpty() ? QStringList{} : QStringList{QString(notice).replace("#ID#", QString::number(id))});
        // Kept as text so that a missing row or a null, which read as an empty string, cannot pass
        // for state 0 as they would through toInt().
        const QString cloudState = cloud("SELECT avancement FROM fiche WHERE idFicheCloud = ?", cloudId).toString();
        const int etat = cloud("SELECT etat FROM commandes WHERE idCloudFiche = ?", cloudId).toInt();
        // A rejection removes the order locally but keeps its cloud row, set to state 0 with an
        // explanatory note. The note is the same whether the user refused or the delay ran out.
        if (!kept) {
            QCOMPARE(cloudState, QString("0"));
            QCOMPARE(etat, -1);
            QVERIFY(cloud("SELECT note_realisation FROM fiche WHERE idFicheCloud = ?", cloudId)
                        .toString()
                        .startsWith("Cette fiche a été rejetée automatiquement"));
        } else {
            // Accepting does not move the state: it stays 1 on both sides, and only the taker
            // shows the difference.
            QCOMPARE(cloudState, QString("1"));
            QCOMPARE(etat, 1);
            QCOMPARE(local("SELECT avancement FROM fiche WHERE idFiche = ?", id).toInt(), 1);
        }
        // The acceptance records the logged lab user on both sides; nothing else takes it.
        const uint taker = answer == "accept" ? kLabUser : 0u;
        QCOMPARE(cloud("SELECT idCloudUser2 FROM fiche WHERE idFicheCloud = ?", cloudId).toUInt(), taker);
        if (kept)
            QCOMPARE(local("SELECT idCloudUser2 FROM fiche WHERE idFiche = ?", id).toUInt(), taker);
        if (answer == "accept") {
            // The lists built after the answer show the taken order.
            QVERIFY(showsIcon(t, ":/Icon/icon/cloud3.png"));
            // value(0) gives an empty record if no box was seen, so the comparisons fail instead
            // of reading past the list.
            const ModalCloser::Seen box = closer.seen().value(0);
            QCOMPARE(box.title, QString("Nouvelle commande"));
            // seedOrder sets neither this company name nor the delivery date, so the expected text
            // depends on what the fixtures supply by themselves.
            QCOMPARE(box.text, QString("Une commande vous a été adressée:\n\n\tSociété : Cabinet Dentaire du Parc\n"
                                       "\tDate de livraison : %1\n\tType de prothèse : Prothèse conjointe\n"
                                       "\tNuméro(s) dent(s) : 11; 12; 13; 21; 22; 23; +1...\n"
                                       "\tStratification demandée : forte")
                                   .arg(QDate(2024, 4, 2).toString(Qt::TextDate)));
            QCOMPARE(box.buttons.size(), 2);
        }
        if (!summary.isEmpty()) {
            const ModalCloser::Seen box = closer.last();
            QCOMPARE(box.title, QString("Attention"));
            // The 48 trailing spaces belong to the box's text and the comparison is exact.
            QCOMPARE(box.text,
                     "Les fiches suivantes ont changé automatiquement d'état :\n" + summary.arg(id) + QString(48, ' '));
        } else {
            QVERIFY(closer.seen().isEmpty() || closer.last().title != "Attention");
        }
        // Rejections and acceptances write no archive copy.
        QCOMPARE(archivePdfs(), QStringList{});
    }

    // The box's answer, right on the page that raised it (the refresh has set the date): the
    // acceptance goes through the case window's take, which another lab user may have won.
    void acceptInBox_data()
    {
        QTest::addColumn<uint>("takenBefore"); // another lab user's take while the box is open
        QTest::newRow("accepted") << 0u;
        QTest::newRow("taken meanwhile by another lab user") << 602u;
    }

    void acceptInBox()
    {
        QFETCH(uint, takenBefore);
        QVERIFY(openAs(true));
        // Refreshing while there are no orders sets the date. The order is seeded afterwards, so
        // the page build below is the first to meet it.
        QVERIFY(refresh());
        const uint id = seedOrder(true, 1, 0, 12, m_cloudToday);
        QVERIFY(id);
        const uint cloudId = local("SELECT idCloudFiche FROM fiche WHERE idFiche = ?", id).toUInt();
        ModalCloser closer;
        // The handler checks the title before it acts, so another box coming first is not answered
        // by mistake. It runs inside the page build, while the captured locals are still alive.
        closer.handleNext([&](QWidget* box) {
            auto* mb = qobject_cast<QMessageBox*>(box);
            if (!mb || mb->windowTitle() != QStringLiteral("Nouvelle commande"))
                return false;
            // Plays the other user's take between the opening of the box and the click. Only the
            // cloud row changes, so the local copy still shows the order as free when it is
            // accepted.
            if (takenBefore)
                m_fx->execCloud("UPDATE fiche SET idCloudUser2 = ? WHERE idFicheCloud = ?", {takenBefore, cloudId});
            mb->button(QMessageBox::Ok)->click();
            return true;
        });
        // Builds the page directly rather than through the refresh, so no synchronisation comes
        // between the answer and the checks.
        w()->build_fiche_cours_list(QString(), 0);
        QCOMPARE(closer.unexpectedCount(), 0);
        QCOMPARE(closer.handledCount(), 1);
        // The first take wins: 602 stays if it was there before the click, otherwise the logged
        // user 601 is recorded.
        const uint taker = takenBefore ? takenBefore : kLabUser;
        QCOMPARE(cloud("SELECT idCloudUser2 FROM fiche WHERE idFicheCloud = ?", cloudId).toUInt(), taker);
        // The local copy claims the order only when the cloud gave it to this user.
        QCOMPARE(local("SELECT idCloudUser2 FROM fiche WHERE idFiche = ?", id).toUInt(), takenBefore ? 0u : kLabUser);
        QCOMPARE(cloud("SELECT avancement FROM fiche WHERE idFicheCloud = ?", cloudId).toInt(), 1);
        QCOMPARE(local("SELECT avancement FROM fiche WHERE idFiche = ?", id).toInt(), 1);
        // The tile takes the state-1 icon of the row as the page read it, in place of the clock.
        FicheButton* t = tile(id);
        QVERIFY(t);
        QVERIFY(showsIcon(t, ":/Icon/icon/cloud2.png"));
        QVERIFY(w()->isEnabled());
    }

    // The order list of the incoming order as the cloud gave it: four bytes announcing sixteen
    // items (the toolkit's reader throws on them) give a box without a kind.
    void hostileOrderListInBox()
    {
        QVERIFY(openAs(true));
        QVERIFY(refresh());
        const uint id = seedOrder(true, 1, 0, 12, m_cloudToday);
        QVERIFY(id);
        // Only the local copy is altered, and after the refresh, so no synchronisation runs
        // between this change and the page build that reads it.
        QVERIFY(m_fx->execLocal("UPDATE fiche SET typeCommande = ? WHERE idFiche = ?",
                                {QByteArray::fromHex("10000000"), id}));
        ModalCloser closer;
        QString text;
        closer.handleNext([&](QWidget* box) {
            auto* mb = qobject_cast<QMessageBox*>(box);
            if (!mb || mb->windowTitle() != QStringLiteral("Nouvelle commande"))
                return false;
            text = mb->text();
            mb->button(QMessageBox::Ok)->click();
            return true;
        });
        w()->build_fiche_cours_list(QString(), 0);
        QCOMPARE(closer.unexpectedCount(), 0);
        QCOMPARE(closer.handledCount(), 1);
        // The kind is blank but the teeth line follows at once: the unreadable list costs one
        // field, not the rest of the box.
        QVERIFY2(text.contains(QStringLiteral("\tType de prothèse : \n\tNuméro(s) dent(s) : 11;")), qPrintable(text));
    }

    // An order this company shipped or sent, on the side that acts, met by the refresh.
    void realisationAndValidation_data()
    {
        QTest::addColumn<bool>("lab");
        QTest::addColumn<int>("avancement");
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("cloudState"); // the cloud row's avancement afterwards, -1 gone
        QTest::addColumn<int>("etat");       // its commandes row's
        QTest::addColumn<int>("archives");   // archive copies written
        QTest::addColumn<QString>("summary");
        // Days left are 30 minus the age: 15 on day 15, 1 on day 29. In the validation notice
        // below they are 10 minus the age: 5 on day 5, 1 on day 9.
        const QString n2 =
            "Le délai de réalisation de la commande numéro %1 est dépassé. Sans action de votre part cette "
            "commande sera automatiquement validée et envoyée à l'expediteur dans %2 jour(s).";
        const QString n4 =
            "Le délai de validation de la commande numéro %1 est dépassé. Sans action de votre part cette "
            "commande sera automatiquement archivée dans %2 jour(s).";
        QTest::newRow("accepted, day 14") << true << 1 << 14 << false << "" << true << 1 << 1 << 0 << "";
        QTest::newRow("accepted, day 15")
            << true << 1 << 15 << true << n2.arg(QStringLiteral("#ID#"), QStringLiteral("15")) << true << 1 << 1 << 0
            << "";
        QTest::newRow("accepted, day 29")
            << true << 1 << 29 << true << n2.arg(QStringLiteral("#ID#"), QStringLiteral("1")) << true << 1 << 1 << 0
            << "";
        // At day 30 the order ships by itself: the local row goes, the cloud row and its commandes
        // row move to 2, and one archive copy is written.
        QTest::newRow("accepted, day 30")
            << true << 1 << 30 << false << "" << false << 2 << 2 << 1 << "Validées : %1\n";
        // Past every limit, yet nothing happens: state 2 waits for the sender, so the laboratory
        // does not act on it. The next row is the mirror case, state 1 seen from the sender.
        QTest::newRow("shipped, lab side, day 40") << true << 2 << 40 << false << "" << true << 2 << 2 << 0 << "";
        QTest::newRow("sent, sender side, day 40") << false << 1 << 40 << false << "" << true << 1 << 1 << 0 << "";
        QTest::newRow("shipped, day 4") << false << 2 << 4 << false << "" << true << 2 << 2 << 0 << "";
        QTest::newRow("shipped, day 5") << false << 2 << 5 << true
                                        << n4.arg(QStringLiteral("#ID#"), QStringLiteral("5")) << true << 2 << 2 << 0
                                        << "";
        QTest::newRow("shipped, day 9") << false << 2 << 9 << true
                                        << n4.arg(QStringLiteral("#ID#"), QStringLiteral("1")) << true << 2 << 2 << 0
                                        << "";
        // Closing deletes the cloud row, hence -1, while its commandes row remains and goes to 3.
        QTest::newRow("shipped, day 10") << false << 2 << 10 << false << "" << false << -1 << 3 << 1
                                         << "Archivées : %1\n";
    }

    void realisationAndValidation()
    {
        QFETCH(bool, lab);
        QFETCH(int, avancement);
        QFETCH(int, days);
        QFETCH(bool, flagged);
        QFETCH(QString, notice);
        QFETCH(bool, kept);
        QFETCH(int, cloudState);
        QFETCH(int, etat);
        QFETCH(int, archives);
        QFETCH(QString, summary);
        QVERIFY(openAs(lab));
        // State 1 counts to the cloud's date, state 2 to the computer's own UTC date.
        const QDate reference = avancement == 1 ? m_cloudToday : QDateTime::currentDateTimeUtc().date();
        // The laboratory receives and the practice sends, so lab also gives the direction. The
        // taker is never 0 here; an order without one would fall under the acceptance delay
        // instead.
        const uint id = seedOrder(lab, avancement, lab ? kLabUser : 600, days, reference);
        QVERIFY(id);
        const uint cloudId = local("SELECT idCloudFiche FROM fiche WHERE idFiche = ?", id).toUInt();
        ModalCloser closer;
        if (!summary.isEmpty())
            closer.acceptNext();
        QVERIFY(refresh());
        QCOMPARE(closer.unexpectedCount(), 0);
        QCOMPARE(localExists(id), kept);
        if (kept)
            QCOMPARE(local("SELECT avancement FROM fiche WHERE idFiche = ?", id).toInt(), avancement);
        FicheButton* t = tile(id);
        QCOMPARE(t != nullptr, kept);
        if (t)
            QCOMPARE(showsIcon(t, ":/Icon/icon/temps_limite.png"), flagged);
        QCOMPARE(notices(),
                 notice.isEmpty() ? QStringList{} : QStringList{QString(notice).replace("#ID#", QString::number(id))});
        // A deleted row has no state to read, so its absence is checked by counting.
        if (cloudState < 0)
            QCOMPARE(cloud("SELECT COUNT(*) FROM fiche WHERE idFicheCloud = ?", cloudId).toInt(), 0);
        else
            QCOMPARE(cloud("SELECT avancement FROM fiche WHERE idFicheCloud = ?", cloudId).toInt(), cloudState);
        QCOMPARE(cloud("SELECT etat FROM commandes WHERE idCloudFiche = ?", cloudId).toInt(), etat);
        if (!summary.isEmpty()) {
            QCOMPARE(closer.handledCount(), 1);
            QCOMPARE(closer.last().text,
                     "Les fiches suivantes ont changé automatiquement d'état :\n" + summary.arg(id) + QString(48, ' '));
        } else {
            QCOMPARE(closer.handledCount(), 0);
        }
        // The archive copy of an order that changed on its own, written before the change, and
        // shown in the archive tab.
        const QStringList pdfs = archivePdfs();
        // A wrong count ends the test here, so first() below is not called on an empty list.
        QCOMPARE(pdfs.size(), archives);
        if (archives) {
            QVERIFY2(pdfs.first().endsWith(QStringLiteral(" Lefèvre_Hélène.pdf")), qPrintable(pdfs.first()));
            QVERIFY(pdfText(pdfs.first()).contains(QStringLiteral("Lefèvre")));
            QCOMPARE(w()->archiveModel->rowCount(), 1);
        }
        // Waits for the download list to empty, so that nothing is still pending when the next row
        // opens its window.
        QTRY_VERIFY(w()->downloadList.isEmpty());
    }

    // A rebuild asked from inside the box of a page build waits until that build has ended.
    void rebuildInsideBoxWaits()
    {
        QVERIFY(openAs(true));
        // Set by hand because openAs leaves the date null and no refresh comes before the page
        // build in this test.
        w()->cloudDate = m_cloudToday;
        const uint waiting = seedOrder(true, 1, 0, 10, m_cloudToday);
        // A plain local card dated now, with no cloud order behind it, gives the page a second
        // tile and has no delay of its own.
        const uint other =
            m_fx->insertLocal("fiche", {{"idUser", m_fx->scalarLocal("SELECT MAX(idUtilisateur) FROM utilisateur")},
                                        {"nom", "Durand"},
                                        {"date_modif", QDateTime::currentDateTimeUtc()}});
        QVERIFY(waiting && other);
        ModalCloser closer;
        // Stays at -1 if the box never opens, which cannot be mistaken for a tile count.
        int tilesDuringBox = -1;
        closer.handleNext([&](QWidget* box) {
            // Counted before the two rebuild requests below, so it describes the page as the box
            // found it.
            tilesDuringBox = w()->ficheCoursLayout->count();
            w()->on_refreshFiches_clicked();
            w()->build_fiche_list(QString());
            auto* mb = qobject_cast<QMessageBox*>(box);
            if (!mb)
                return false;
            mb->button(QMessageBox::Ok)->click(); // accept
            return true;
        });
        w()->build_fiche_cours_list(QString(), 0);
        QCOMPARE(closer.unexpectedCount(), 0);
        // The waiting order and the plain card: both tiles are in the layout while the box is
        // open.
        QCOMPARE(tilesDuringBox, 2);
        // The page under construction was left whole; the asked rebuild runs afterwards.
        QCOMPARE(w()->ficheCoursLayout->count(), 2);
        QVERIFY(tile(waiting));
        // The postponed rebuild needs the event loop, so the check retries until a single page is
        // left. The busy flag must then be down.
        QTRY_COMPARE(w()->ui->PageficheCours->count(), 1);
        QVERIFY(!w()->listsBusy);
    }

    // The archive copy cannot be written: the order that would ship or close on its own stays,
    // with its copies on both sides, and the message panel says so.
    void archiveNotWrittenKeepsTheOrder_data()
    {
        QTest::addColumn<bool>("lab");
        QTest::addColumn<int>("avancement");
        QTest::addColumn<int>("days");
        QTest::newRow("validation at day 30") << true << 1 << 30;
        QTest::newRow("closing at day 10") << false << 2 << 10;
    }

    void archiveNotWrittenKeepsTheOrder()
    {
        QFETCH(bool, lab);
        QFETCH(int, avancement);
        QFETCH(int, days);
        QVERIFY(openAs(lab));
        const QDate reference = avancement == 1 ? m_cloudToday : QDateTime::currentDateTimeUtc().date();
        const uint id = seedOrder(lab, avancement, lab ? kLabUser : 600, days, reference);
        QVERIFY(id);
        const uint cloudId = local("SELECT idCloudFiche FROM fiche WHERE idFiche = ?", id).toUInt();
        // A file where the user's archive folder would be.
        const QString root = w()->archiveRoot();
        // The folder has to go first, because a file cannot be created under the name of an
        // existing directory.
        QDir(root).removeRecursively();
        QFile blocker(root);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ModalCloser closer;
        // No reaction was queued, so any box raised by this refresh counts as unexpected.
        QVERIFY(refresh());
        // Removed before the first check: a failed check leaves the function, and the file would
        // then block the archive folder for later tests.
        QFile::remove(root);
        // No box in the middle of the list: the panel says it, as for the other delays.
        QCOMPARE(closer.unexpectedCount(), 0);
        QCOMPARE(closer.handledCount(), 0);
        // The list holds this one message, so the failure notice stands alone, without a delay
        // notice for the same order.
        QCOMPARE(notices(), QStringList{QStringLiteral("L'archive PDF de la commande numéro %1 n'a pas pu être créée. "
                                                       "La fiche est conservée.")
                                            .arg(id)});
        QVERIFY(localExists(id));
        // The seeded state must still be found in all three places: 1 for the validation row, 2
        // for the closing row.
        QCOMPARE(local("SELECT avancement FROM fiche WHERE idFiche = ?", id).toInt(), avancement);
        QCOMPARE(cloud("SELECT avancement FROM fiche WHERE idFicheCloud = ?", cloudId).toInt(), avancement);
        QCOMPARE(cloud("SELECT etat FROM commandes WHERE idCloudFiche = ?", cloudId).toInt(), avancement);
        FicheButton* t = tile(id);
        QVERIFY(t);
        QVERIFY(showsIcon(t, ":/Icon/icon/temps_limite.png"));
        QTRY_VERIFY(w()->downloadList.isEmpty());
    }

    // The cloud stops after the refresh: nothing is changed, archived or reported.
    void cloudGoneAfterRefresh_data()
    {
        QTest::addColumn<bool>("lab");
        QTest::addColumn<int>("avancement");
        QTest::addColumn<uint>("taker");
        QTest::addColumn<int>("days");
        // One row for each change that happens without a question: rejection of an order nobody
        // took, validation of a taken one, closing of a shipped one.
        QTest::newRow("rejection at day 30") << true << 1 << 0u << 30;
        QTest::newRow("validation at day 30") << true << 1 << kLabUser << 30;
        QTest::newRow("closing at day 10") << false << 2 << 600u << 10;
    }

    void cloudGoneAfterRefresh()
    {
        QFETCH(bool, lab);
        QFETCH(int, avancement);
        QFETCH(uint, taker);
        QFETCH(int, days);
        QVERIFY(openAs(lab));
        // The date has to be learnt while the cloud still answers; the delays are then counted
        // from it with the server out of reach.
        QVERIFY(refresh());
        const QDate reference = avancement == 1 ? m_cloudToday : QDateTime::currentDateTimeUtc().date();
        const uint id = seedOrder(lab, avancement, taker, days, reference);
        QVERIFY(id);
        const uint cloudId = local("SELECT idCloudFiche FROM fiche WHERE idFiche = ?", id).toUInt();
        // The address is static and shared by the whole program, so it is saved here and put back
        // below.
        const QString host = SQL_tools::dbCloudIp;
        const int port = SQL_tools::dbPort;
        SQL_tools::dbCloudIp = QStringLiteral("127.0.0.1");
        // A local port with no listener refuses the connection at once, where an unreachable
        // address could wait for a timeout.
        SQL_tools::dbPort = StartupWorld::freePort();
        ModalCloser closer;
        w()->build_fiche_cours_list(QString(), 0);
        // Restored before any check, since a failing one returns early and would leave the
        // following tests on the dead port. The cloud reads below come after it too.
        SQL_tools::dbCloudIp = host;
        SQL_tools::dbPort = port;
        QCOMPARE(closer.handledCount(), 0);
        QCOMPARE(closer.unexpectedCount(), 0);
        QVERIFY(localExists(id));
        QCOMPARE(local("SELECT avancement FROM fiche WHERE idFiche = ?", id).toInt(), avancement);
        // Checked on both sides because a half-applied change would show here, such as a local row
        // updated without its cloud row.
        QCOMPARE(local("SELECT idCloudUser2 FROM fiche WHERE idFiche = ?", id).toUInt(), taker);
        QCOMPARE(cloud("SELECT avancement FROM fiche WHERE idFicheCloud = ?", cloudId).toInt(), avancement);
        QCOMPARE(cloud("SELECT idCloudUser2 FROM fiche WHERE idFicheCloud = ?", cloudId).toUInt(), taker);
        QCOMPARE(cloud("SELECT etat FROM commandes WHERE idCloudFiche = ?", cloudId).toInt(), avancement);
        QCOMPARE(archivePdfs(), QStringList{});
        FicheButton* t = tile(id);
        QVERIFY(t);
        // The clock still shows: the delay has run out and the order stays marked, even though the
        // change could not be made.
        QVERIFY(showsIcon(t, ":/Icon/icon/temps_limite.png"));
        QVERIFY(w()->isEnabled());
    }
};

// Creates the QApplication that widgets need before running the test slots. The moc file is
// included below because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(TestDeadlines)
#include "tst_deadlines.moc"
