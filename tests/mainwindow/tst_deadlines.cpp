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

#include <QLabel>
#include <QtTest>

namespace {

constexpr uint kLabUser = 601;
constexpr uint kPracticeUser = 501;
constexpr uint kSenderUser = 502;

} // namespace

class TestDeadlines : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbFixture> m_fx;
    std::unique_ptr<WindowWorld> m_world;
    uint m_otherCompany = 0;

    Hueward* w() const { return m_world->window; }

    bool openAs(bool lab)
    {
        const uint userCloud = lab ? kLabUser : kPracticeUser;
        if (!m_world->open(true, {{"Martin", "Paul", "Dr.", QString::number(userCloud)}}, lab))
            return false;
        m_fx->clearLocal({"fiche"});
        m_fx->clearCloud({"fiche", "commandes"});
        m_otherCompany =
            SocieteFixture::seedCloudCompany(m_fx.operator*(), lab ? DbFixture::cloudLogin() : DbFixture::labLogin(),
                                             {{"nom", lab ? "Cabinet du Parc" : "Laboratoire Étoile"}});
        const uint userId = m_fx->scalarLocal("SELECT MAX(idUtilisateur) FROM utilisateur").toUInt();
        if (!w()->user->connect(userId))
            return false;
        w()->cloudDate = w()->sqlTools->getCloudDate();
        return w()->cloudDate.isValid() && m_otherCompany != 0;
    }

    // One order between this company and the other one, on the cloud and in the local copy of
    // this side, last changed `days` days before `reference`.
    uint seedOrder(bool incoming, int avancement, uint taker, int days, const QDate& reference, float version = 1.201f)
    {
        const uint own = w()->company->idCloud;
        const uint sender = incoming ? m_otherCompany : own;
        const uint lab = incoming ? own : m_otherCompany;
        const QDateTime modified(reference.addDays(-days), QTime(12, 0), Qt::UTC);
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
        card.date_modif = modified;
        card.version = version;
        card.teeth = {11, 12, 13, 21, 22, 23, 24};
        card.order = QStringList{QStringLiteral("11"), QStringLiteral("Zircone")};
        card.exigence = 2;
        const uint id = m_fx->insertLocal("fiche", card.localRow());
        m_fx->execCloud("UPDATE fiche SET idFiche = ? WHERE idFicheCloud = ?", {id, cloudId});
        return id;
    }

    QStringList notices() const
    {
        QStringList out;
        for (ScrollText* t : w()->messages->findChildren<ScrollText*>())
            if (t->objectName() == QLatin1String("ficheTime"))
                out << t->text();
        return out;
    }

    FicheButton* tile(uint id) const
    {
        for (int i = 0; i < w()->ficheCoursLayout->count(); ++i)
            if (auto* t = qobject_cast<FicheButton*>(w()->ficheCoursLayout->itemAt(i)->widget()))
                if (t->getFicheId() == id)
                    return t;
        return nullptr;
    }

    static bool showsIcon(FicheButton* t, const char* path)
    {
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
        m_world = std::make_unique<WindowWorld>(*m_fx);
    }

    void cleanupTestCase() { m_world.reset(); }

    // An incoming order nobody accepted, at the laboratory.
    void incoming_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("tooNew");
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("answer"); // "" none, "accept", "reject"
        QTest::addColumn<bool>("kept");      // local row still there
        QTest::addColumn<QString>("summary");
        const QString n1 = "Le délai d'acceptation de la commande numéro %1 est dépassé.Il vous reste %2 jour(s) pour "
                           "effectuer une action, après quoi elle sera renvoyée à l'expéditeur.";
        QTest::newRow("day 2") << 2 << false << false << ""
                               << "" << true << "";
        QTest::newRow("day 3") << 3 << false << true << n1.arg(QStringLiteral("#ID#"), QStringLiteral("7")) << ""
                               << true << "";
        QTest::newRow("day 9") << 9 << false << true << n1.arg(QStringLiteral("#ID#"), QStringLiteral("1")) << ""
                               << true << "";
        QTest::newRow("day 10, accepted") << 10 << false << true << ""
                                          << "accept" << true << "";
        QTest::newRow("day 10, rejected") << 10 << false << true << ""
                                          << "reject" << false << "";
        QTest::newRow("day 10, Escape") << 10 << false << true << ""
                                        << "escape" << false << "";
        QTest::newRow("day 10, box closed") << 10 << false << true << ""
                                            << "close" << false << "";
        QTest::newRow("day 30") << 30 << false << false << ""
                                << "" << false << "Rejetées : %1\n";
        QTest::newRow("too new, day 9") << 9 << true << true << n1.arg(QStringLiteral("#ID#"), QStringLiteral("1"))
                                        << "" << true << "";
        QTest::newRow("too new, day 10") << 10 << true << false << ""
                                         << "" << false << "Rejetées : %1\n";
    }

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
        const uint id = seedOrder(true, 1, 0, days, w()->cloudDate, tooNew ? 2.5f : 1.201f);
        QVERIFY(id);
        const uint cloudId = m_fx->scalarLocal("SELECT idCloudFiche FROM fiche WHERE idFiche = ?", {id}).toUInt();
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
        w()->build_fiche_cours_list(QString(), 0);
        QStringList seen;
        for (const ModalCloser::Seen& b : closer.seen())
            seen << b.className + ": " + b.title + ": " + b.text;
        QVERIFY2(closer.unexpectedCount() == 0, qPrintable(seen.join(" | ")));

        QCOMPARE(localExists(id), kept);
        FicheButton* t = tile(id);
        QCOMPARE(t != nullptr, kept);
        if (t)
            QCOMPARE(showsIcon(t, ":/Icon/icon/temps_limite.png"), flagged && answer.isEmpty());
        QCOMPARE(notices(),
                 notice.isEmpty() ? QStringList{} : QStringList{QString(notice).replace("#ID#", QString::number(id))});
        const QString cloudState =
            m_fx->scalarCloud("SELECT avancement FROM fiche WHERE idFicheCloud = ?", {cloudId}).toString();
        const int etat = m_fx->scalarCloud("SELECT etat FROM commandes WHERE idCloudFiche = ?", {cloudId}).toInt();
        if (!kept) {
            QCOMPARE(cloudState, QString("0"));
            QCOMPARE(etat, -1);
            QVERIFY(m_fx->scalarCloud("SELECT note_realisation FROM fiche WHERE idFicheCloud = ?", {cloudId})
                        .toString()
                        .startsWith("Cette fiche a été rejetée automatiquement"));
        } else {
            QCOMPARE(cloudState, QString("1"));
        }
        if (answer == "accept") {
            // Recording the taker is the case window's work; the list only shows the fetched order.
            QVERIFY(showsIcon(t, ":/Icon/icon/cloud2.png"));
            const ModalCloser::Seen box = closer.seen().value(0);
            QCOMPARE(box.title, QString("Nouvelle commande"));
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
            QCOMPARE(box.text,
                     "Les fiches suivantes ont changé automatiquement d'état :\n" + summary.arg(id) + QString(48, ' '));
        } else {
            QVERIFY(closer.seen().isEmpty() || closer.last().title != "Attention");
        }
    }

    // An order this company shipped or sent, on the side that acts.
    void realisationAndValidation_data()
    {
        QTest::addColumn<bool>("lab");
        QTest::addColumn<int>("avancement");
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("summary");
        const QString n2 =
            "Le délai de réalisation de la commande numéro %1 est dépassé. Sans action de votre part cette "
            "commande sera automatiquement validée et envoyée à l'expediteur dans %2 jour(s).";
        const QString n4 =
            "Le délai de validation de la commande numéro %1 est dépassé. Sans action de votre part cette "
            "commande sera automatiquement archivée dans %2 jour(s).";
        QTest::newRow("accepted, day 14") << true << 1 << 14 << false << "" << true << "";
        QTest::newRow("accepted, day 15")
            << true << 1 << 15 << true << n2.arg(QStringLiteral("#ID#"), QStringLiteral("15")) << true << "";
        QTest::newRow("accepted, day 29")
            << true << 1 << 29 << true << n2.arg(QStringLiteral("#ID#"), QStringLiteral("1")) << true << "";
        QTest::newRow("accepted, day 30") << true << 1 << 30 << false << "" << false << "Validées : %1\n";
        QTest::newRow("shipped, lab side, day 40") << true << 2 << 40 << false << "" << true << "";
        QTest::newRow("sent, sender side, day 40") << false << 1 << 40 << false << "" << true << "";
        QTest::newRow("shipped, day 4") << false << 2 << 4 << false << "" << true << "";
        QTest::newRow("shipped, day 5") << false << 2 << 5 << true
                                        << n4.arg(QStringLiteral("#ID#"), QStringLiteral("5")) << true << "";
        QTest::newRow("shipped, day 9") << false << 2 << 9 << true
                                        << n4.arg(QStringLiteral("#ID#"), QStringLiteral("1")) << true << "";
        QTest::newRow("shipped, day 10") << false << 2 << 10 << false << "" << false << "Archivées : %1\n";
    }

    void realisationAndValidation()
    {
        QFETCH(bool, lab);
        QFETCH(int, avancement);
        QFETCH(int, days);
        QFETCH(bool, flagged);
        QFETCH(QString, notice);
        QFETCH(bool, kept);
        QFETCH(QString, summary);
        QVERIFY(openAs(lab));
        // State 1 counts to the cloud's date, state 2 to the computer's own UTC date.
        const QDate reference = avancement == 1 ? w()->cloudDate : QDateTime::currentDateTimeUtc().date();
        const uint id = seedOrder(lab, avancement, lab ? kLabUser : 600, days, reference);
        QVERIFY(id);
        const uint cloudId = m_fx->scalarLocal("SELECT idCloudFiche FROM fiche WHERE idFiche = ?", {id}).toUInt();
        ModalCloser closer;
        if (!summary.isEmpty())
            closer.acceptNext();
        w()->build_fiche_cours_list(QString(), 0);
        QCOMPARE(closer.unexpectedCount(), 0);
        QCOMPARE(localExists(id), kept);
        FicheButton* t = tile(id);
        QCOMPARE(t != nullptr, kept);
        if (t)
            QCOMPARE(showsIcon(t, ":/Icon/icon/temps_limite.png"), flagged);
        QCOMPARE(notices(),
                 notice.isEmpty() ? QStringList{} : QStringList{QString(notice).replace("#ID#", QString::number(id))});
        if (!summary.isEmpty()) {
            QCOMPARE(closer.handledCount(), 1);
            QCOMPARE(closer.last().text,
                     "Les fiches suivantes ont changé automatiquement d'état :\n" + summary.arg(id) + QString(48, ' '));
            if (avancement == 1)
                QCOMPARE(m_fx->scalarCloud("SELECT avancement FROM fiche WHERE idFicheCloud = ?", {cloudId}).toInt(),
                         2);
            else
                QCOMPARE(m_fx->scalarCloud("SELECT COUNT(*) FROM fiche WHERE idFicheCloud = ?", {cloudId}).toInt(), 0);
        } else {
            QCOMPARE(closer.handledCount(), 0);
        }
        QTRY_VERIFY(w()->downloadList.isEmpty());
    }

    // A rebuild asked from inside the box of a page build waits until that build has ended.
    void rebuildInsideBoxWaits()
    {
        QVERIFY(openAs(true));
        const uint waiting = seedOrder(true, 1, 0, 10, w()->cloudDate);
        const uint other =
            m_fx->insertLocal("fiche", {{"idUser", m_fx->scalarLocal("SELECT MAX(idUtilisateur) FROM utilisateur")},
                                        {"nom", "Durand"},
                                        {"date_modif", QDateTime::currentDateTimeUtc()}});
        QVERIFY(waiting && other);
        ModalCloser closer;
        int tilesDuringBox = -1;
        closer.handleNext([&](QWidget* box) {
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
        QCOMPARE(tilesDuringBox, 2);
        // The page under construction was left whole; the asked rebuild runs afterwards.
        QCOMPARE(w()->ficheCoursLayout->count(), 2);
        QVERIFY(tile(waiting));
        QTRY_COMPARE(w()->ui->PageficheCours->count(), 1);
        QVERIFY(!w()->listsBusy);
    }

    // The cloud stops after the refresh: nothing is changed or reported.
    void cloudGoneAfterRefresh_data()
    {
        QTest::addColumn<bool>("lab");
        QTest::addColumn<int>("avancement");
        QTest::addColumn<uint>("taker");
        QTest::addColumn<int>("days");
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
        const QDate reference = avancement == 1 ? w()->cloudDate : QDateTime::currentDateTimeUtc().date();
        const uint id = seedOrder(lab, avancement, taker, days, reference);
        const QString host = SQL_tools::dbCloudIp;
        const int port = SQL_tools::dbPort;
        SQL_tools::dbCloudIp = QStringLiteral("127.0.0.1");
        SQL_tools::dbPort = StartupWorld::freePort();
        ModalCloser closer;
        w()->build_fiche_cours_list(QString(), 0);
        SQL_tools::dbCloudIp = host;
        SQL_tools::dbPort = port;
        QCOMPARE(closer.handledCount(), 0);
        QVERIFY(localExists(id));
        FicheButton* t = tile(id);
        QVERIFY(t);
        QVERIFY(showsIcon(t, ":/Icon/icon/temps_limite.png"));
    }
};

QTEST_MAIN(TestDeadlines)
#include "tst_deadlines.moc"
