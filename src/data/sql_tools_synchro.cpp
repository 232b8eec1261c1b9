// Synchronisation of case records with the cloud: the plan that compares the cloud rows of
// the user and the company with the local ones, and the operations that apply it (download
// of a new order, shipment and closing taken over, copy of a missing record, return of an
// order the laboratory handed back).
#include "sql_tools.h"

#include "fichecolumns.h"

#include "orderpictures.h"
#include "poolconnection.h"
#include "storage_tools.h"

#include <QDebug>
#include <QSettings>
#include <QSqlRecord>

namespace {

// The cloud id of this installation's company, found by the login of the connection. A
// company without its cloud row matches nothing, so the guarded statements change nothing.
const QString kOwnCompany =
    QStringLiteral("(SELECT s.idSocieteCloud FROM societe s WHERE s.login = :login)");

// A taker id below this fetches no picture of the prosthesis.
constexpr int kFirstTakerWithProsthesisPicture = 2;

// The integer part of a version, truncated toward zero.
qint32 majorOf(float version)
{
    return static_cast<qint32>(version);
}

bool isNewerMajor(float recordVersion, float runningVersion)
{
    return majorOf(recordVersion) > majorOf(runningVersion);
}

struct CloudRow
{
    uint idFicheCloud = 0;
    uint avancement = 0;
    uint idCloudSociete2 = 0;
    QString noteRealisation;
    float version = 0.0f;
};

struct LocalRow
{
    uint idCloudFiche = 0;
    uint avancement = 0;
    uint idFiche = 0;
};

// The cloud row selection of a copy: every column, and the three date-times as the server's
// text too. Read as date-times, the driver would put the stored fields into the local time
// zone, where a time inside a daylight-saving gap does not exist and moves.
const QString kWholeCloudRow = QStringLiteral(
    "SELECT *, CAST(date_creation AS CHAR) AS txt_date_creation,"
    " CAST(date_modif AS CHAR) AS txt_date_modif,"
    " CAST(dateDeliver AS CHAR) AS txt_dateDeliver FROM fiche WHERE idFicheCloud = :idFicheCloud");

// The server's text of a DATETIME as the same fields in UTC, where every time exists (a
// local-time parse would refuse one inside a daylight-saving gap); NULL stays NULL.
QVariant dateTimeFromText(const QVariant& text)
{
    if (text.isNull())
        return QVariant(QVariant::DateTime);
    const QString s = text.toString();
    const QDateTime dt(QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")),
                       QTime::fromString(s.mid(11, 8), QStringLiteral("HH:mm:ss")), Qt::UTC);
    return dt.isValid() ? QVariant(dt) : QVariant(QVariant::DateTime);
}

// The stored fields of a date-time column, exactly.
QVariant storedDateTime(const QSqlRecord& rec, const QString& column)
{
    return dateTimeFromText(rec.value(QStringLiteral("txt_") + column));
}

// What a local copy is made from.
enum class CopyKind {
    Download, // a new order fetched by its laboratory
    Copy,     // a record the user should hold and lacks
    Returned  // a record the laboratory handed back, restored as an unsent case
};

struct Pictures
{
    QByteArray photoDent;
    QByteArray carteDent;
    QByteArray contexte[4];
    QByteArray photoProthese;
    bool complete = false; // camera picture and spectral planes both usable
};

// Downloads the record's pictures one after the other; stops at the first missing required
// one, since nothing is stored then.
Pictures downloadPictures(STORAGE_tools* storage, uint idFicheCloud, bool withProsthesis)
{
    Pictures p;
    if (!storage)
        return p;
    const QString stem = QString::number(idFicheCloud);
    p.photoDent = storage->getDataFromStore(stem + QStringLiteral("_pd"));
    if (SQL_tools::isMissingPicture(p.photoDent)) {
        qWarning().noquote() << "-> db : picture missing:" << stem + QStringLiteral("_pd");
        return p;
    }
    p.carteDent = storage->getDataFromStore(stem + QStringLiteral("_cd"));
    if (SQL_tools::isMissingPicture(p.carteDent)) {
        qWarning().noquote() << "-> db : picture missing:" << stem + QStringLiteral("_cd");
        return p;
    }
    // The context photos may be absent: the client gives empty data for an error answer,
    // so nothing but a photo is ever stored.
    for (int i = 0; i < 4; ++i)
        p.contexte[i] = storage->getDataFromStore(stem + QStringLiteral("_ct%1").arg(i + 1));
    if (withProsthesis)
        p.photoProthese = storage->getDataFromStore(stem + QStringLiteral("_pp"));
    p.complete = true;
    return p;
}

// Inserts the local copy of a cloud row.
bool insertLocalCopy(QSqlDatabase db, const QSqlRecord& rec, const Pictures& pictures,
                     CopyKind kind, uint idUser)
{
    const bool download = kind == CopyKind::Download;
    const bool returned = kind == CopyKind::Returned;
    // Every column but the new local id; the laboratory's own work only for a returned order.
    QStringList columns;
    for (const char* column : FicheColumns::LOCAL) {
        const QLatin1String name(column);
        if (name == QLatin1String("idFiche"))
            continue;
        if (download
            && (name == QLatin1String("note_realisation")
                || name == QLatin1String("photo_prothese")))
            continue;
        columns << name;
    }
    QStringList marks;
    for (const QString& c : columns)
        marks << QLatin1Char(':') + c;

    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO fiche (") + columns.join(QStringLiteral(", "))
              + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
    const auto bind = [&q](const char* column, const QVariant& value) {
        q.bindValue(QLatin1Char(':') + QLatin1String(column), value);
    };
    const auto same = [&](const char* column) { bind(column, rec.value(QLatin1String(column))); };

    bind("idCloudFiche", returned ? 0u : rec.value(QStringLiteral("idFicheCloud")).toUInt());
    bind("send", download ? 1u : returned ? 0u : rec.value(QStringLiteral("send")).toUInt());
    bind("idUser", returned ? idUser : rec.value(QStringLiteral("idUser")).toUInt());
    same("idCloudUser2");
    same("idCloudUser1");
    same("nom_societe1");
    bind("nom_societe2",
         returned ? QVariant(QStringLiteral("")) : rec.value(QStringLiteral("nom_societe2")));
    same("idCloudSociete");
    bind("idCloudSociete2", returned ? QVariant(0u) : rec.value(QStringLiteral("idCloudSociete2")));
    bind("date_creation", download ? QVariant(QDateTime::currentDateTimeUtc())
                                   : storedDateTime(rec, QStringLiteral("date_creation")));
    bind("date_modif", storedDateTime(rec, QStringLiteral("date_modif")));
    bind("dateDeliver", returned ? QVariant(QVariant::DateTime)
                                 : storedDateTime(rec, QStringLiteral("dateDeliver")));
    same("nom");
    same("prenom");
    same("avancement");
    same("id_dent");
    same("exigence");
    bind("exigenceTrans", rec.value(QStringLiteral("exigenceTrans")).toInt());
    same("note_commande");
    same("sexe_age");
    same("listeDents");
    same("typeContour");
    same("typeMoignon");
    same("couleurMoignon");
    bind("photo_dent", pictures.photoDent);
    bind("carte_dent", pictures.carteDent);
    same("matrice_calibration");
    for (int i = 0; i < 4; ++i)
        q.bindValue(QStringLiteral(":contexte%1").arg(i + 1), pictures.contexte[i]);
    same("typeCommande");
    bind("version", rec.value(QStringLiteral("version")).toFloat());
    same("VARCHAR1");
    same("isIntensityLambdas");
    if (!download) {
        bind("note_realisation", returned ? QVariant(QStringLiteral(""))
                                          : rec.value(QStringLiteral("note_realisation")));
        bind("photo_prothese", pictures.photoProthese);
    }
    return SQL_tools::exec(q);
}

// The laboratory's shipment taken over by the local orders of that cloud id still at 1.
bool takeOverShipment(QSqlDatabase db, uint idCloudFiche, uint taker, const QVariant& deliver)
{
    QSqlQuery u(db);
    u.prepare(QStringLiteral("UPDATE fiche SET avancement = 2, idCloudUser2 = :idCloudUser2,"
                             " send = 1, date_modif = :date_modif, dateDeliver = :dateDeliver"
                             " WHERE idCloudFiche = :idCloudFiche AND avancement = 1"));
    u.bindValue(QStringLiteral(":idCloudUser2"), taker);
    u.bindValue(QStringLiteral(":date_modif"), QDateTime::currentDateTimeUtc());
    u.bindValue(QStringLiteral(":dateDeliver"), deliver);
    u.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
    return SQL_tools::exec(u);
}

} // namespace

int SQL_tools::orphanSafetySeconds()
{
    const QSettings s(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    bool ok = false;
    const int minutes = s.value(QStringLiteral("Cloud/orphanSafetyMinutes"), 10).toInt(&ok);
    return ok && minutes >= 0 ? minutes * 60 : 600;
}

bool SQL_tools::isMissingPicture(const QByteArray& data)
{
    return data.isEmpty() || data.contains("error");
}

uint SQL_tools::getNumberOfFicheToUpdate(const uint* ids, QList<QList<uint>>* ficheToUpdate,
                                         QList<uint>* ficheReturned,
                                         QList<uint>* cloudFicheNotOnLocal,
                                         QList<uint>* cloudFicheBehindLocal)
{
    if (!ids || !ficheToUpdate || !ficheReturned || !cloudFicheNotOnLocal || !cloudFicheBehindLocal)
        return 0;
    const auto abandon = [&](const char* why) {
        ficheToUpdate->clear();
        ficheReturned->clear();
        cloudFicheNotOnLocal->clear();
        cloudFicheBehindLocal->clear();
        qDebug().noquote() << why;
        return 0u;
    };
    const uint company = ids[0];
    const uint user = ids[1];
    // 0 is "nobody" in these columns: it would match every row without laboratory or taker.
    if (company == 0 || user == 0)
        return abandon("-> db : refresh refused: the company or the user has no cloud id");

    PoolConnections pool(this);
    const float running = runningVersion();
    uint newer = 0;

    // Orphans and new orders.
    QList<uint> orphans;
    QList<QPair<uint, float>> newOrders;
    {
        CloudSession cloud(this);
        if (!cloud)
            return abandon("Sql problem! refresh aborded");

        QSqlQuery q(cloud.db());
        // A row without laboratory is a send that stopped before addressing it, or one still
        // uploading its pictures on another computer of the company: only old ones go.
        q.prepare(QStringLiteral("SELECT idFicheCloud FROM fiche WHERE idCloudSociete = :company"
                                 " AND idCloudSociete2 = 0 AND (date_modif IS NULL OR"
                                 " date_modif < :cutoff) AND idCloudSociete = ")
                  + kOwnCompany);
        const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-orphanSafetySeconds());
        q.bindValue(QStringLiteral(":company"), company);
        q.bindValue(QStringLiteral(":cutoff"), cutoff);
        q.bindValue(QStringLiteral(":login"), getId());
        QList<uint> candidates;
        if (exec(q))
            while (q.next())
                candidates << q.value(0).toUInt();
        for (uint id : candidates) {
            q.prepare(QStringLiteral("DELETE FROM fiche WHERE idFicheCloud = :idFicheCloud AND"
                                     " idCloudSociete2 = 0 AND (date_modif IS NULL OR"
                                     " date_modif < :cutoff) AND idCloudSociete = ")
                      + kOwnCompany);
            q.bindValue(QStringLiteral(":idFicheCloud"), id);
            q.bindValue(QStringLiteral(":cutoff"), cutoff);
            q.bindValue(QStringLiteral(":login"), getId());
            if (exec(q) && q.numRowsAffected() == 1)
                orphans << id;
        }

        q.prepare(QStringLiteral("SELECT idFicheCloud, version FROM fiche WHERE idCloudSociete2 ="
                                 " :company AND idCloudUser2 = 0 AND send = 0"));
        q.bindValue(QStringLiteral(":company"), company);
        if (exec(q))
            while (q.next())
                newOrders << qMakePair(q.value(0).toUInt(), q.value(1).toFloat());
    }
    for (uint id : orphans)
        OrderPictures::remove(storage(), id, OrderPictures::sent());
    if (!orphans.isEmpty())
        qDebug().noquote() << "-> db : cloud rows without laboratory removed:" << orphans.size();

    for (const auto& order : newOrders) {
        qDebug().noquote() << QStringLiteral("Verification des version a l'import prothésiste ")
                                  + QString::number(double(order.second)) + QStringLiteral("  ")
                                  + QString::number(double(running));
        if (isNewerMajor(order.second, running))
            ++newer;
        else
            ficheToUpdate->append(QList<uint>{order.first, 0u});
    }

    // Local rows of the user and of the company. The import mark and the records that came by
    // file stay out.
    QList<LocalRow> locals;
    {
        QSqlQuery q(localDb());
        q.prepare(QStringLiteral(
            "SELECT idCloudFiche, avancement, idFiche, version FROM fiche WHERE send <> 2"
            " AND idCloudFiche > 0 AND idCloudFiche <> 4294967294 AND (idCloudUser1 = :user"
            " OR idCloudUser2 = :user OR (idCloudUser2 = 0 AND idCloudSociete2 = :company"
            " AND send = 1))"));
        q.bindValue(QStringLiteral(":user"), user);
        q.bindValue(QStringLiteral(":company"), company);
        // Without the local rows every cloud record would look missing here and be copied
        // again: plan nothing this time.
        if (!exec(q))
            return abandon("-> db : refresh aborded: the local records could not be read");
        while (q.next())
            locals << LocalRow{q.value(0).toUInt(), q.value(1).toUInt(), q.value(2).toUInt()};
    }

    QList<CloudRow> clouds;
    {
        CloudSession cloud(this);
        if (!cloud)
            return abandon("Sql problem ! refresh aborded");
        QSqlQuery q(cloud.db());
        q.prepare(QStringLiteral(
            "SELECT idFicheCloud, avancement, idCloudSociete2, note_realisation, version FROM"
            " fiche WHERE (send <> 2 AND idCloudUser1 = :user AND avancement NOT IN (3, 4))"
            " OR idCloudUser2 = :user OR (idCloudUser2 = 0 AND idCloudSociete2 = :company"
            " AND send = 1)"));
        q.bindValue(QStringLiteral(":user"), user);
        q.bindValue(QStringLiteral(":company"), company);
        // Without the cloud rows every local order would look gone and be handed back.
        if (!exec(q))
            return abandon("-> db : refresh aborded: the cloud records could not be read");
        while (q.next()) {
            CloudRow r;
            r.idFicheCloud = q.value(0).toUInt();
            r.avancement = q.value(1).toUInt();
            r.idCloudSociete2 = q.value(2).toUInt();
            r.noteRealisation = q.value(3).toString();
            r.version = q.value(4).toFloat();
            clouds << r;
        }
    }

    for (const CloudRow& c : clouds) {
        bool found = false;
        for (const LocalRow& l : locals) {
            if (l.idCloudFiche != c.idFicheCloud)
                continue;
            found = true;
            if (c.avancement == 1 && l.avancement == 2)
                cloudFicheBehindLocal->append(c.idFicheCloud);
            if (c.avancement == 0 && l.avancement == 1) {
                qDebug() << " il se passe un reject";
                ficheReturned->append(c.idFicheCloud);
                ecrireNoteRealisation(l.idFiche, c.noteRealisation);
            }
            if (c.avancement > l.avancement) {
                ficheToUpdate->append(QList<uint>{c.idFicheCloud, c.avancement});
                break;
            }
        }
        if (found)
            continue;
        const bool ownLab = c.idCloudSociete2 == company;
        if ((c.avancement == 0 && ownLab) || c.avancement >= 3 || (c.avancement == 2 && ownLab))
            continue;
        if (isNewerMajor(c.version, running))
            ++newer;
        else
            cloudFicheNotOnLocal->append(c.idFicheCloud);
    }

    for (const LocalRow& l : locals) {
        bool onCloud = false;
        for (const CloudRow& c : clouds) {
            if (c.idFicheCloud == l.idCloudFiche) {
                onCloud = true;
                break;
            }
        }
        if (!onCloud && l.avancement != 0 && l.avancement != 3 && l.avancement != 4)
            ficheReturned->append(l.idCloudFiche);
    }
    return newer;
}

bool SQL_tools::ecrireNoteRealisation(uint idFiche, QString note)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("UPDATE fiche SET note_realisation = :note WHERE idFiche = :idFiche"));
    q.bindValue(QStringLiteral(":note"), note.isNull() ? QStringLiteral("") : note);
    q.bindValue(QStringLiteral(":idFiche"), idFiche);
    return exec(q);
}

uint SQL_tools::getFicheToUpdate(const uint* entry)
{
    if (!entry)
        return 0;
    PoolConnections pool(this);
    const uint idCloudFiche = entry[3];
    const uint state = entry[4];

    if (state == 0) {
        CloudSession cloud(this);
        if (!cloud)
            return 0;
        QSqlQuery q(cloud.db());
        // Only an order addressed to this company is fetched.
        q.prepare(kWholeCloudRow + QStringLiteral(" AND idCloudSociete2 = ") + kOwnCompany);
        q.bindValue(QStringLiteral(":idFicheCloud"), idCloudFiche);
        q.bindValue(QStringLiteral(":login"), getId());
        if (!exec(q))
            return 0;
        if (!q.next()) {
            qWarning().noquote() << "-> db : order to fetch not found on the cloud:"
                                 << idCloudFiche;
            return 0;
        }
        const QSqlRecord rec = q.record();
        const Pictures pictures = downloadPictures(storage(), idCloudFiche, false);
        if (!pictures.complete)
            return 0; // planned again by the next refresh
        if (!insertLocalCopy(localDb(), rec, pictures, CopyKind::Download, 0))
            return 0;
        q.prepare(QStringLiteral("UPDATE fiche SET send = 1 WHERE idFicheCloud = :idFicheCloud"
                                 " AND idCloudSociete2 = ")
                  + kOwnCompany);
        q.bindValue(QStringLiteral(":idFicheCloud"), idCloudFiche);
        q.bindValue(QStringLiteral(":login"), getId());
        if (exec(q) && q.numRowsAffected() != 1)
            qWarning().noquote() << "-> db : fetched order not marked on the cloud:"
                                 << idCloudFiche;
        return 0;
    }

    if (state != 2 && state != 3)
        return 0;

    uint localState = 0;
    {
        QSqlQuery q(localDb());
        q.prepare(QStringLiteral("SELECT idCloudFiche, avancement, version FROM fiche WHERE"
                                 " idCloudFiche = :idCloudFiche"));
        q.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
        if (!exec(q) || !q.next())
            return 0;
        localState = q.value(1).toUInt();
    }

    if (state == 2) {
        if (localState != 1)
            return 0;
        CloudSession cloud(this);
        if (!cloud)
            return 0;
        QSqlQuery q(cloud.db());
        q.prepare(QStringLiteral("SELECT idCloudUser2, note_realisation, CAST(dateDeliver AS CHAR)"
                                 " FROM fiche WHERE idFicheCloud = :idFicheCloud"));
        q.bindValue(QStringLiteral(":idFicheCloud"), idCloudFiche);
        if (!exec(q))
            return 0;
        // A row gone meanwhile is no shipment.
        if (!q.next())
            return 0;
        takeOverShipment(localDb(), idCloudFiche, q.value(0).toUInt(),
                         dateTimeFromText(q.value(2)));
        return 0;
    }

    // state 3
    if (localState != 2)
        return 0;
    bool deleted = false;
    {
        CloudSession cloud(this);
        if (!cloud)
            return 0;
        QSqlQuery q(cloud.db());
        q.prepare(QStringLiteral("DELETE FROM fiche WHERE idFicheCloud = :idFicheCloud AND"
                                 " (idCloudSociete = ")
                  + kOwnCompany + QStringLiteral(" OR idCloudSociete2 = ") + kOwnCompany
                  + QLatin1Char(')'));
        q.bindValue(QStringLiteral(":idFicheCloud"), idCloudFiche);
        q.bindValue(QStringLiteral(":login"), getId());
        deleted = exec(q) && q.numRowsAffected() == 1;
        if (!deleted) {
            qWarning().noquote() << "-> db : closed order not removed from the cloud:"
                                 << idCloudFiche;
            return 0;
        }
        // The pictures go only with their row: a row left in place keeps a whole record.
        OrderPictures::remove(storage(), idCloudFiche, OrderPictures::all());
        q.prepare(QStringLiteral("UPDATE commandes SET etat = :etat WHERE idCloudFiche ="
                                 " :idCloudFiche AND (loginEmetteur = :login OR"
                                 " loginLaboratoire = :login)"));
        q.bindValue(QStringLiteral(":etat"), 0);
        q.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
        q.bindValue(QStringLiteral(":login"), getId());
        exec(q);
    }
    QSqlQuery u(localDb());
    u.prepare(QStringLiteral("UPDATE fiche SET avancement = 3, date_modif = :date_modif WHERE"
                             " idCloudFiche = :idCloudFiche AND avancement = 2"));
    u.bindValue(QStringLiteral(":date_modif"), QDateTime::currentDateTimeUtc());
    u.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
    exec(u);
    return 0;
}

bool SQL_tools::saveCloudFicheOnLocal(uint idFicheCloud, uint idUser)
{
    PoolConnections pool(this);
    // The plan compares no row that came by file (send 2), and such a record sent from here
    // holds the cloud id of its order: a copy beside it would show the case twice.
    bool held = false;
    uint heldState = 0;
    {
        QSqlQuery l(localDb());
        l.prepare(QStringLiteral("SELECT avancement FROM fiche WHERE idCloudFiche = :idCloudFiche"
                                 " ORDER BY idFiche"));
        l.bindValue(QStringLiteral(":idCloudFiche"), idFicheCloud);
        if (idFicheCloud == 0 || !exec(l))
            return false;
        if (l.next()) {
            held = true;
            heldState = l.value(0).toUInt();
        }
    }
    CloudSession cloud(this);
    if (!cloud)
        return false;
    QSqlQuery q(cloud.db());
    q.prepare(kWholeCloudRow);
    q.bindValue(QStringLiteral(":idFicheCloud"), idFicheCloud);
    if (!exec(q))
        return false;
    if (!q.next()) {
        qWarning().noquote() << "-> db : cloud record to copy not found:" << idFicheCloud;
        return false;
    }
    const QSqlRecord rec = q.record();
    if (held)
        return updateHeldCopy(rec, heldState);
    const bool withProsthesis =
        rec.value(QStringLiteral("idCloudUser2")).toLongLong() >= kFirstTakerWithProsthesisPicture;
    const Pictures pictures = downloadPictures(storage(), idFicheCloud, withProsthesis);
    if (!pictures.complete)
        return false;
    qDebug().noquote() << QStringLiteral("Verif version saveCloudFicheOnLocal ")
                              + QString::number(rec.value(QStringLiteral("version")).toDouble());
    const bool returned = rec.value(QStringLiteral("avancement")).toUInt() == 0;
    if (!insertLocalCopy(localDb(), rec, pictures, returned ? CopyKind::Returned : CopyKind::Copy,
                         idUser))
        return false;
    if (returned)
        deleteCloudFiche(rec.value(QStringLiteral("idFicheCloud")).toUInt(),
                         rec.value(QStringLiteral("idCloudUser1")).toUInt());
    return true;
}

bool SQL_tools::updateHeldCopy(const QSqlRecord& rec, uint localState)
{
    const uint idFicheCloud = rec.value(QStringLiteral("idFicheCloud")).toUInt();
    const uint cloudState = rec.value(QStringLiteral("avancement")).toUInt();
    if (cloudState == 2 && localState == 1) {
        qDebug().noquote() << "-> db : cloud record" << idFicheCloud
                           << "held locally: shipment taken over in place";
        return takeOverShipment(localDb(), idFicheCloud,
                                rec.value(QStringLiteral("idCloudUser2")).toUInt(),
                                storedDateTime(rec, QStringLiteral("dateDeliver")));
    }
    if (cloudState == 0 && localState == 1) {
        // Handed back by the laboratory: the case is the user's unsent one again, with the
        // laboratory's reason, and the cloud record goes as it does for a copy.
        qDebug().noquote() << "-> db : cloud record" << idFicheCloud
                           << "held locally: returned order restored in place";
        QSqlQuery u(localDb());
        u.prepare(QStringLiteral("UPDATE fiche SET avancement = 0, idCloudUser2 = 0,"
                                 " nom_societe2 = '', idCloudSociete2 = 0, idCloudFiche = 0,"
                                 " send = 0, note_realisation = :note WHERE idCloudFiche ="
                                 " :idCloudFiche AND avancement = 1"));
        const QString note = rec.value(QStringLiteral("note_realisation")).toString();
        u.bindValue(QStringLiteral(":note"), note.isNull() ? QStringLiteral("") : note);
        u.bindValue(QStringLiteral(":idCloudFiche"), idFicheCloud);
        if (!exec(u))
            return false;
        deleteCloudFiche(idFicheCloud, rec.value(QStringLiteral("idCloudUser1")).toUInt());
        return true;
    }
    qDebug().noquote() << "-> db : cloud record" << idFicheCloud
                       << "already held locally: not copied again";
    return true;
}

QSqlQuery SQL_tools::getInfoLocalFicheDeletedFromCloud(uint idFicheCloud, uint idCloudUser)
{
    QSqlQuery q(localDb());
    if (idCloudUser == 0)
        return q;
    q.prepare(QStringLiteral("SELECT idFiche, nom_societe2, nom, prenom, idCloudFiche, idUser,"
                             " avancement, note_realisation, idCloudUser2 FROM fiche WHERE"
                             " idCloudFiche ="
                             " :idCloudFiche AND (idCloudUser1 = :idCloudUser OR idCloudUser2 ="
                             " :idCloudUser)"));
    q.bindValue(QStringLiteral(":idCloudFiche"), idFicheCloud);
    q.bindValue(QStringLiteral(":idCloudUser"), idCloudUser);
    exec(q);
    return q;
}

bool SQL_tools::restoreLocalFicheDeletedFromCloud(uint idCloudFiche, uint idCloudUser)
{
    qDebug() << " !!! Action dangereuse";
    // 0 is every case that never went to the cloud: resetting those would drop their
    // hand-entered laboratory and their "sent outside the cloud" state.
    if (idCloudFiche == 0)
        return false;
    PoolConnections pool(this);
    uint taker = 0;
    {
        QSqlQuery q(localDb());
        q.prepare(
            QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idCloudFiche = :idCloudFiche"));
        q.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
        if (!exec(q))
            return false;
        if (q.next())
            taker = q.value(0).toUInt();
    }
    if (taker != 0 && taker == idCloudUser)
        return deleteLocalFicheWithIdcloud(idCloudFiche, idCloudUser);

    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("UPDATE fiche SET avancement = 0, idCloudUser2 = 0, nom_societe2 = '',"
                             " idCloudSociete2 = 0, idCloudFiche = 0, send = 0 WHERE idCloudFiche ="
                             " :idCloudFiche"));
    q.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
    return exec(q);
}

QList<uint> SQL_tools::getLocalIncomingCopies(uint idCloudFiche, uint idCloudSociete)
{
    QList<uint> ids;
    // 0 is "nobody" in these columns: it would match every case never sent.
    if (idCloudFiche == 0 || idCloudSociete == 0)
        return ids;
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT idFiche FROM fiche WHERE idCloudFiche = :idCloudFiche AND"
                             " idCloudUser2 = 0 AND idCloudSociete2 = :company AND send = 1"
                             " ORDER BY idFiche"));
    q.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
    q.bindValue(QStringLiteral(":company"), idCloudSociete);
    if (exec(q))
        while (q.next())
            ids << q.value(0).toUInt();
    return ids;
}

bool SQL_tools::deleteLocalIncomingCopy(uint idFiche, uint idCloudFiche, uint idCloudSociete)
{
    if (idFiche == 0 || idCloudFiche == 0 || idCloudSociete == 0)
        return false;
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    // Taken here meanwhile, it is this user's order again and stays.
    q.prepare(QStringLiteral("DELETE FROM fiche WHERE idFiche = :idFiche AND idCloudFiche ="
                             " :idCloudFiche AND idCloudUser2 = 0 AND idCloudSociete2 = :company"
                             " AND send = 1"));
    q.bindValue(QStringLiteral(":idFiche"), idFiche);
    q.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
    q.bindValue(QStringLiteral(":company"), idCloudSociete);
    return exec(q) && q.numRowsAffected() == 1;
}
