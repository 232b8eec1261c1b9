// One installation of the program for the two-installation road test: its own HOME, its own
// local database server from BDD.zip, the shared cloud test server and object store. It
// reads one command per line on standard input (fields separated by tabs) and answers each
// with one line of JSON on standard output; diagnostics go to standard error.
//
//   login <login> <password> <company cloud id> <user cloud id>
//   add                          a new measured case of local user 1 -> idFiche
//   send <idFiche> <lab id> <lab name>   as the case window's "ENVOYER" in cloud mode
//   sync                         the refresh's synchronisation, as the case window runs it
//   take <cloud id>              "Accepter la commande"
//   reject <cloud id> <reason>   "Rejeter la commande", then the local copy is deleted
//   ship <cloud id> <yyyy-MM-dd> "TERMINER"
//   close <idFiche>              "ARCHIVER" on a shipped order
//   archive <idFiche>            the main window's context menu "Archiver" on a cloud case
//   export <idFiche> <folder>    the case window's record export -> file
//   import <file>                the main window's import of a record file -> idFiche
//   rows                         every local case, blobs as "md5:size"
//   clear                        empties the local table of cases
//   quit

#include <roadpeer.h>
#include <sql_tools.h>
#include <synchrorun.h>

#include <QApplication>
#include <QDir>
#include <QtConcurrent>

#include <memory>

namespace {

const uint kLocalUser = 1;

using RoadPeer::failure;
using RoadPeer::toJson;

class Peer
{
public:
    Peer() : m_fx(std::make_unique<DbFixture>()) {}

    DbFixture& fx() { return *m_fx; }

    QJsonObject run(const QStringList& c)
    {
        const QString cmd = c.value(0);
        if (cmd == "login")
            return login(c);
        if (!m_sql)
            return failure("login first");
        if (cmd == "add")
            return add();
        if (cmd == "send")
            return send(c.value(1).toUInt(), c.value(2).toInt(), c.value(3));
        if (cmd == "sync")
            return sync();
        if (cmd == "take") {
            const uint ids[3] = {localIdOf(c.value(1).toUInt()), c.value(1).toUInt(), m_user};
            return QJsonObject{{"ok", m_sql->associateuser2ToFiche(ids)}};
        }
        if (cmd == "reject")
            return reject(c.value(1).toUInt(), c.value(2));
        if (cmd == "ship")
            return ship(c.value(1).toUInt(), QDate::fromString(c.value(2), "yyyy-MM-dd"));
        if (cmd == "close") {
            const uint idFiche = c.value(1).toUInt();
            const QVector<uint> ids{m_sql->get_idCloudFiche_Whith_IdFiche(idFiche), idFiche};
            SQL_tools* sql = m_sql.get();
            return QJsonObject{
                {"ok", QtConcurrent::run([=] { return sql->update_fiche_to_avancement_3(ids); }).result()}};
        }
        if (cmd == "archive") {
            const uint idFiche = c.value(1).toUInt();
            const uint cloudId = m_sql->get_idCloudFiche_Whith_IdFiche(idFiche);
            const bool off = m_sql->deleteCloudFiche(cloudId, m_user);
            return QJsonObject{{"ok", off && m_sql->deleteLocalFiche(idFiche)}};
        }
        if (cmd == "export")
            return exportRecord(c.value(1).toUInt(), c.value(2));
        if (cmd == "import") {
            const uint before = m_fx->scalarLocal("SELECT COALESCE(MAX(idFiche), 0) FROM fiche").toUInt();
            if (!m_sql->loadficheUser(m_company, kLocalUser, m_user, QStringLiteral("Cabinet du Parc"), c.value(1),
                                      false))
                return failure("loadficheUser");
            const uint id = m_fx->scalarLocal("SELECT MAX(idFiche) FROM fiche").toUInt();
            return id > before ? QJsonObject{{"ok", true}, {"idFiche", double(id)}} : failure("no new record");
        }
        if (cmd == "rows")
            return RoadPeer::rows(*m_fx);
        if (cmd == "clear") {
            m_fx->clearLocal({"fiche"});
            return QJsonObject{{"ok", true}};
        }
        return failure("unknown command " + cmd);
    }

private:
    QJsonObject login(const QStringList& c)
    {
        m_sql = std::make_unique<SQL_tools>();
        m_sql->changeId(c.value(1));
        m_sql->changePwd(c.value(2));
        m_company = c.value(3).toUInt();
        m_user = c.value(4).toUInt();
        m_sql->updateVersion(1.201f);
        return QJsonObject{{"ok", m_sql->isLocalDbOpen()}};
    }

    // A measured case as the device link stores it, then edited in the case window.
    QJsonObject add()
    {
        FicheSeed card;
        card.seed = ++m_cases;
        QString texts[6] = {card.nom_societe1, card.nom, QString(), QString(), QString(), card.typeMoignon};
        QByteArray pictures[2] = {card.photoDent(), card.carteDent()};
        const QVector<uint> values{0,
                                   0,
                                   card.exigence,
                                   kLocalUser,
                                   m_company,
                                   card.id_dent,
                                   uint(card.exigenceTrans),
                                   0,
                                   m_user,
                                   uint(card.isIntensityLambdas)};
        const uint id = m_sql->addFiche(values, texts, pictures, card.date_creation, card.calibration());
        if (!id)
            return failure("addFiche");
        bool ok = m_sql->updateNomPatientFicheLocal(id, card.nom, card.prenom)
                  && m_sql->changeAgeSexe(id, ushort(card.sexe_age)) && m_sql->changeNumeroDent(id, card.listeDents())
                  && m_sql->addContour(id, card.contour()) && m_sql->ecrireTypeCommande(id, card.typeCommande())
                  && m_sql->ecrireNoteCommande(id, card.note_commande);
        for (int slot = 1; slot <= 4; ++slot)
            ok = ok && m_sql->addContextImage(id, card.contextPhoto(slot), slot);
        return ok ? QJsonObject{{"ok", true}, {"idFiche", double(id)}} : failure("case edits");
    }

    // The case window's cloud send: target, delivery date, sender's ids, the four vectors
    // from the record, the job on the pool.
    QJsonObject send(uint idFiche, int lab, const QString& labName)
    {
        const QDate deliver(2024, 4, 2);
        if (!m_sql->updateCollaborateurCloud(idFiche, uint(lab), labName) || !m_sql->changeDateDeliver(idFiche, deliver)
            || !m_sql->updateFicheCloudInfo(idFiche, m_user, m_company))
            return failure("case window writes");
        QSqlQuery q = m_sql->getFichelocal(idFiche);
        if (!q.next())
            return failure("no such case");
        const QSqlRecord r = q.record();
        const auto i = [&r](const char* c) { return r.value(QLatin1String(c)).toInt(); };
        const auto b = [&r](const char* c) { return r.value(QLatin1String(c)).toByteArray(); };
        const auto t = [&r](const char* c) { return r.value(QLatin1String(c)).toString(); };
        const QVector<int> ints{i("avancement"),   i("exigence"),       i("exigenceTrans"),
                                i("idCloudUser1"), i("idCloudSociete"), lab,
                                i("id_dent"),      int(idFiche),        i("sexe_age")};
        const QVector<QDateTime> dates{r.value("date_creation").toDateTime(), QDateTime(deliver, QTime(0, 0))};
        const QVector<QByteArray> bytes{b("photo_dent"),          b("carte_dent"), b("contexte1"),    b("contexte2"),
                                        b("contexte3"),           b("contexte4"),  b("typeCommande"), b("listeDents"),
                                        b("matrice_calibration"), b("typeContour")};
        const QVector<QString> texts{t("nom"),
                                     t("prenom"),
                                     t("nom_societe1"),
                                     t("nom_societe2"),
                                     t("note_commande"),
                                     QString(),
                                     t("typeMoignon"),
                                     t("couleurMoignon"),
                                     QStringLiteral("BC-%1").arg(idFiche),
                                     QString(),
                                     i("isIntensityLambdas") ? QStringLiteral("isIntensityLambdas") : QString(),
                                     QStringLiteral("Dr Martin Claire"),
                                     QString(),
                                     QString()};
        int state = -1;
        QObject guard;
        QObject::connect(
            m_sql.get(), &SQL_tools::ficheloadingStop, &guard, [&state](uint, uint, int s) { state = s; },
            Qt::DirectConnection);
        SQL_tools* sql = m_sql.get();
        QtConcurrent::run([=] {
            return sql->update_fiche_to_avancement_1(ints, dates, bytes, texts);
        }).waitForFinished();
        return QJsonObject{{"ok", state == 1},
                           {"state", state},
                           {"idCloudFiche", double(m_sql->get_idCloudFiche_Whith_IdFiche(idFiche))}};
    }

    QJsonObject sync()
    {
        const SynchroRun::Outcome o = SynchroRun::synchronise(m_sql.get(), m_company, m_user, kLocalUser);
        QJsonArray plan, refusals;
        for (const QList<uint>& e : o.plan)
            plan << QJsonArray{double(e.value(0)), double(e.value(1))};
        for (const SynchroRun::Refusal& r : o.refusals)
            refusals << QJsonObject{
                {"idFiche", double(r.idFiche)}, {"nom", r.nom}, {"laboratoire", r.laboratoire}, {"raison", r.raison}};
        return QJsonObject{{"ok", true},
                           {"plan", plan},
                           {"returned", toJson(o.returned)},
                           {"notOnLocal", toJson(o.notOnLocal)},
                           {"behind", toJson(o.behind)},
                           {"newer", double(o.newer)},
                           {"refusals", refusals},
                           {"dropped", toJson(o.dropped)}};
    }

    // As the window's export: the mode is the record's progress state.
    QJsonObject exportRecord(uint idFiche, const QString& folder)
    {
        const int mode = m_fx->scalarLocal("SELECT avancement FROM fiche WHERE idFiche = ?", {idFiche}).toInt();
        const QString label = m_fx->scalarLocal("SELECT nom FROM fiche WHERE idFiche = ?", {idFiche}).toString();
        if (!m_sql->saveficheUser(folder, kLocalUser, idFiche, mode, label))
            return failure("saveficheUser");
        const QStringList files = QDir(folder).entryList({"*.file-user-TOVIK"}, QDir::Files, QDir::Time);
        return files.isEmpty() ? failure("no record file")
                               : QJsonObject{{"ok", true}, {"file", QDir(folder).filePath(files.first())}};
    }

    QJsonObject reject(uint cloudId, const QString& reason)
    {
        const uint local = localIdOf(cloudId);
        if (!m_sql->rejectCloudOrder(cloudId, 0, reason))
            return failure("rejectCloudOrder");
        return QJsonObject{{"ok", m_sql->deleteLocalFiche(local)}};
    }

    QJsonObject ship(uint cloudId, const QDate& date)
    {
        const uint local = localIdOf(cloudId);
        if (!local || !m_sql->changeDateDeliver(local, date))
            return failure("no local copy");
        const QVector<uint> ids{cloudId, local};
        const QDateTime when(date, QTime(0, 0), Qt::UTC);
        SQL_tools* sql = m_sql.get();
        return QJsonObject{
            {"ok", QtConcurrent::run([=] { return sql->update_fiche_to_avancement_2(ids, when); }).result()}};
    }

    uint localIdOf(uint cloudId)
    {
        return m_fx->scalarLocal("SELECT idFiche FROM fiche WHERE idCloudFiche = ? ORDER BY idFiche", {cloudId})
            .toUInt();
    }

    std::unique_ptr<DbFixture> m_fx;
    std::unique_ptr<SQL_tools> m_sql;
    uint m_company = 0;
    uint m_user = 0;
    uint m_cases = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Peer peer;
    return RoadPeer::serve(peer.fx(), [&peer](const QStringList& c) { return peer.run(c); });
}
