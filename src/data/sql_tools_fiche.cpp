// Local case records: creation, whole reads, the paged list and its counts, deletions and the
// one-column writes of the case window.

#include "sql_tools.h"

#include "poolconnection.h"

#include <QDebug>
#include <QFileInfo>
#include <QSqlError>

namespace {

// The first fourteen columns match kExportColumns in name and order; index 14 differs,
// isIntensityLambdas here and idUser there. Code that reads both lists by position depends on the
// two staying in step.
const QString kListColumns = QStringLiteral(
    "idFiche, avancement, nom, idCloudFiche, date_creation, prenom, nom_societe1, nom_societe2, "
    "send, idCloudUser2, idCloudSociete, dateDeliver, date_modif, version, isIntensityLambdas");

const QString kExportColumns = QStringLiteral(
    "idFiche, avancement, nom, idCloudFiche, date_creation, prenom, nom_societe1, nom_societe2, "
    "send, idCloudUser2, idCloudSociete, dateDeliver, date_modif, version, idUser");

// Who sees a record in a user's list. The "> 0" guards keep a user without cloud id (0) off
// every record that nobody sent or took: 0 is "nobody" in those columns, not a user.
const QString kListMember =
    QStringLiteral("((avancement IN (0, 4) AND idUser = :idUser)"
                   " OR (avancement IN (1, 2, 3) AND ("
                   "(idCloudUser1 = :idCloudUser AND idCloudUser1 > 0)"
                   " OR (idCloudUser2 = :idCloudUser AND idCloudUser2 > 0)"
                   " OR (idCloudSociete2 = :idCloudSociete AND idCloudSociete2 > 0"
                   " AND idCloudUser2 = 0 AND send = 1))))");

// The date is compared in the server's text form ("yyyy-MM-dd hh:mm:ss"), the id in decimal.
const QString kFilter =
    QStringLiteral(" AND (nom LIKE :filter OR prenom LIKE :filter"
                   " OR CAST(date_creation AS CHAR) LIKE :filter"
                   " OR CAST(idFiche AS CHAR) LIKE :filter"
                   " OR nom_societe1 LIKE :filter OR nom_societe2 LIKE :filter)");

// The id breaks ties between rows with the same date_modif. Without it the server could order them
// differently from one LIMIT query to the next, and a case could appear on two pages or on none.
const QString kOrder = QStringLiteral(" ORDER BY date_modif DESC, idFiche ASC");

// Fills the three placeholders of kListMember. Call it after prepare(), and only on statements
// that contain that condition; a name that occurs several times in the text is bound once.
void bindMember(QSqlQuery& q, uint idUser, uint idCloudUser, uint idCloudSociete)
{
    q.bindValue(QStringLiteral(":idUser"), idUser);
    q.bindValue(QStringLiteral(":idCloudUser"), idCloudUser);
    q.bindValue(QStringLiteral(":idCloudSociete"), idCloudSociete);
}

// The counts log their failure on two lines: the error, then the statement.
uint countOf(QSqlQuery& q)
{
    // The query must arrive prepared and bound. A failed count gives 0, just like a count that
    // found nothing, so only the log tells them apart.
    if (!q.exec()) {
        // The temporary QDebug writes into the string and is destroyed at the end of the
        // statement, so the text is complete before it is trimmed and logged.
        QString error;
        QDebug(&error) << q.lastError();
        qWarning().noquote() << error.trimmed();
        qWarning().noquote() << q.lastQuery();
        return 0;
    }
    return q.next() ? q.value(0).toUInt() : 0;
}

} // namespace

// Inserts a new case and returns its local id, or 0 when nothing was created. The slots of values,
// texts and pictures are fixed by the bindings below: texts must hold at least six strings (index
// 4 is not stored) and pictures two arrays. Only the length of values can be checked here; for the
// pointers the test is limited to null.
uint SQL_tools::addFiche(QVector<uint> values, QString* texts, QByteArray* pictures, QDateTime date,
                         QByteArray calibration)
{
    if (values.size() < 10 || !texts || !pictures) {
        qWarning() << "-> db : addFiche called with incomplete data";
        return 0;
    }
    // Only the creation date can come from the caller, with the current UTC time as fallback.
    // date_modif is taken from the clock in any case, so a case created with an old date still
    // sorts as recently modified.
    if (!date.isValid())
        date = QDateTime::currentDateTimeUtc();
    // An acquisition for an existing case is not a new case.
    if (values[0] != 0)
        return 0;

    PoolConnections pool(this);
    QSqlDatabase db = localDb();
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO fiche (nom_societe1, nom, nom_societe2, date_creation, date_modif, avancement,"
        " exigence, idUser, idCloudSociete, id_dent, exigenceTrans, idCloudSociete2, idCloudUser1,"
        " isIntensityLambdas, photo_dent, carte_dent, listeDents, typeMoignon, matrice_calibration,"
        " version) VALUES (:nom_societe1, :nom, :nom_societe2, :date_creation, :date_modif,"
        " :avancement, :exigence, :idUser, :idCloudSociete, :id_dent, :exigenceTrans,"
        " :idCloudSociete2, :idCloudUser1, :isIntensityLambdas, :photo_dent, :carte_dent,"
        " :listeDents, :typeMoignon, :matrice_calibration, :version)"));
    q.bindValue(QStringLiteral(":nom_societe1"), texts[0]);
    q.bindValue(QStringLiteral(":nom"), texts[1]);
    q.bindValue(QStringLiteral(":nom_societe2"), texts[2]);
    q.bindValue(QStringLiteral(":date_creation"), date);
    q.bindValue(QStringLiteral(":date_modif"), QDateTime::currentDateTimeUtc());
    q.bindValue(QStringLiteral(":avancement"), values[1]);
    q.bindValue(QStringLiteral(":exigence"), values[2]);
    q.bindValue(QStringLiteral(":idUser"), values[3]);
    q.bindValue(QStringLiteral(":idCloudSociete"), values[4]);
    q.bindValue(QStringLiteral(":id_dent"), values[5]);
    // The vector is unsigned but this column holds a signed number, as in changeExigenceTrans: a
    // caller's -1 travels as 4294967295 and the cast turns it back into -1.
    q.bindValue(QStringLiteral(":exigenceTrans"), int(values[6]));
    q.bindValue(QStringLiteral(":idCloudSociete2"), values[7]);
    q.bindValue(QStringLiteral(":idCloudUser1"), values[8]);
    q.bindValue(QStringLiteral(":isIntensityLambdas"), values[9]);
    q.bindValue(QStringLiteral(":photo_dent"), pictures[0]);
    q.bindValue(QStringLiteral(":carte_dent"), pictures[1]);
    q.bindValue(QStringLiteral(":listeDents"), texts[3]);
    q.bindValue(QStringLiteral(":typeMoignon"), texts[5]);
    q.bindValue(QStringLiteral(":matrice_calibration"), calibration);
    q.bindValue(QStringLiteral(":version"), runningVersion());
    if (!exec(q))
        return 0;

    // LAST_INSERT_ID() is kept by the server per connection, so this query must use the same db
    // handle as the INSERT, with no other insert on it in between.
    QSqlQuery last(db);
    last.prepare(QStringLiteral("SELECT LAST_INSERT_ID()"));
    uint id = 0;
    if (exec(last) && last.next())
        id = last.value(0).toUInt();
    qDebug().noquote() << QStringLiteral("Value new test fiche : ") + QString::number(id);
    return id;
}

// Takes back a case made by addFiche, as long as it is still at stage 0 and has no cloud id.
// Returns true only when exactly one row was deleted and the commit succeeded; otherwise the
// deletion is rolled back.
bool SQL_tools::undoAddFiche(uint idFiche)
{
    if (idFiche == 0)
        return false;
    PoolConnections pool(this);
    QSqlDatabase db = localDb();
    if (!db.transaction()) {
        qWarning().noquote() << "-> db : undoAddFiche: no transaction:" << db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    // The IS NULL test is needed because in SQL a comparison of NULL with 0 is not true, so a case
    // whose cloud id was never filled in would not match.
    q.prepare(QStringLiteral("DELETE FROM fiche WHERE idFiche = :idFiche AND avancement = 0"
                             " AND (idCloudFiche = 0 OR idCloudFiche IS NULL)"));
    q.bindValue(QStringLiteral(":idFiche"), idFiche);
    if (!exec(q) || q.numRowsAffected() != 1) {
        // A query that failed to execute is not active. The warning is thus kept for a statement
        // that ran but did not match exactly one row, for instance because the case has moved on
        // or is already gone.
        if (q.isActive())
            qWarning() << "-> db : undoAddFiche: case" << idFiche << "is no longer a new case";
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        qWarning().noquote() << "-> db : undoAddFiche: commit failed:" << db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

// Hands the executed query itself to the caller, positioned before the first row, so next() must
// be called before reading. An unknown id gives an active query without rows, a failed statement
// an inactive one. Unlike the methods that finish with their query here, those returning one
// create no PoolConnections.
QSqlQuery SQL_tools::getFichelocal(uint idFiche)
{
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT * FROM fiche WHERE idFiche = :idFiche"));
    q.bindValue(QStringLiteral(":idFiche"), idFiche);
    exec(q);
    return q;
}

// Pages count from 0. The WHERE clause must stay the same as in countFicheCoursFromUser, or the
// number of pages worked out from that count would not fit the rows delivered here.
QSqlQuery SQL_tools::selectFicheCoursFromUser(uint idUser, QString filter, uint idCloudUser,
                                              uint idCloudSociete, int page, int pageSize)
{
    const bool filtered = !filter.isEmpty();
    QSqlQuery q(localDb());
    // kListMember carries its own outer parentheses, so the appended AND applies to all its
    // alternatives. The :filter placeholder exists only if kFilter was added, which is why its
    // binding below depends on the same flag.
    q.prepare(QStringLiteral("SELECT ") + kListColumns + QStringLiteral(" FROM fiche WHERE ")
              + kListMember + (filtered ? kFilter : QString()) + kOrder
              + QStringLiteral(" LIMIT :offset, :count"));
    bindMember(q, idUser, idCloudUser, idCloudSociete);
    if (filtered)
        q.bindValue(QStringLiteral(":filter"), QLatin1Char('%') + filter + QLatin1Char('%'));
    // A negative page or size would make the server refuse the LIMIT: no row then.
    const qint64 offset = qint64(page) * qint64(pageSize);
    // Both factors are widened before the multiplication: page 50000 with 50000 rows gives
    // 2500000000, which a 32-bit int cannot hold. An ordinary case is page 2 with 50 rows, which
    // skips 100 rows.
    q.bindValue(QStringLiteral(":offset"), offset);
    q.bindValue(QStringLiteral(":count"), qint64(pageSize));
    exec(q);
    return q;
}

// Returns a future with the number of cases, or -1 if the query fails. The connection is requested
// inside the lambda, so it is the one localDb() gives where the work runs. The lambda captures
// this, so the object must outlive the task.
QFuture<qint64> SQL_tools::warmCaseList()
{
    return run([this]() -> qint64 {
        // The filter's text columns live in the rows only: summing them reads every row page
        // (and none of the measurement blobs stored beside them).
        QSqlQuery q(localDb());
        // The sum is never read; it is there for its side effect. With COUNT(*) alone the server
        // could answer from an index and leave the rows untouched.
        q.prepare(QStringLiteral("SELECT COUNT(*), SUM(LENGTH(nom) + LENGTH(prenom) + "
                                 "LENGTH(nom_societe1) + LENGTH(nom_societe2)) FROM fiche"));
        if (!exec(q) || !q.next())
            return -1;
        return q.value(0).toLongLong();
    });
}

// Counts all the rows that selectFicheCoursFromUser would spread over its pages: 101 rows at 50 a
// page make three pages.
uint SQL_tools::countFicheCoursFromUser(uint idUser, QString filter, uint idCloudUser,
                                        uint idCloudSociete)
{
    PoolConnections pool(this);
    const bool filtered = !filter.isEmpty();
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE ") + kListMember
              + (filtered ? kFilter : QString()));
    bindMember(q, idUser, idCloudUser, idCloudSociete);
    if (filtered)
        q.bindValue(QStringLiteral(":filter"), QLatin1Char('%') + filter + QLatin1Char('%'));
    return countOf(q);
}

// Lists cases in two situations: the user is idCloudUser1 and the case belongs to the given
// company, or that company is the receiving one and the case is taken by nobody or by this user.
// Cases with send equal to 2 are left out of both.
QSqlQuery SQL_tools::selectFicheExportableFromUser(uint idCloudUser, uint idCloudSociete)
{
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT ") + kExportColumns
              + QStringLiteral(
                  " FROM fiche WHERE send <> 2 AND ("
                  "(idCloudUser1 = :idCloudUser AND idCloudUser1 > 0 AND idCloudSociete = "
                  ":idCloudSociete)"
                  " OR (idCloudSociete2 = :idCloudSociete AND idCloudSociete2 > 0"
                  " AND (idCloudUser2 = 0 OR (idCloudUser2 = :idCloudUser AND idCloudUser2 > 0))))")
              + kOrder);
    q.bindValue(QStringLiteral(":idCloudUser"), idCloudUser);
    q.bindValue(QStringLiteral(":idCloudSociete"), idCloudSociete);
    exec(q);
    return q;
}

// The stage test narrows kListMember: stage 0 is matched through the local user id, stages 1 and 2
// through the cloud ids. Together with getNumberOfFicheTermine it covers stages 0 to 4 without
// overlap, so on unchanged data the two add up to the unfiltered list count.
uint SQL_tools::getNumberOfFicheCours(uint idUser, uint idCloudUser, uint idCloudSociete)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE avancement IN (0, 1, 2) AND ")
              + kListMember);
    bindMember(q, idUser, idCloudUser, idCloudSociete);
    return countOf(q);
}

// Here stage 3 is matched through the cloud ids and stage 4 through the local user id, following
// kListMember.
uint SQL_tools::getNumberOfFicheTermine(uint idUser, uint idCloudUser, uint idCloudSociete)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE avancement IN (3, 4) AND ")
              + kListMember);
    bindMember(q, idUser, idCloudUser, idCloudSociete);
    return countOf(q);
}

// Deletes at any stage, without the conditions of undoAddFiche. A DELETE that matches no row is
// still a successful statement, so true does not prove that the case existed.
bool SQL_tools::deleteLocalFiche(uint idFiche)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("DELETE FROM fiche WHERE idFiche = :idFiche"));
    q.bindValue(QStringLiteral(":idFiche"), idFiche);
    return exec(q);
}

bool SQL_tools::deleteLocalFicheWithIdcloud(uint idCloudFiche, uint idCloudUser)
{
    // 0 is what cases without a cloud copy carry, so it would match every such case of the user
    // instead of one.
    if (idCloudFiche == 0)
        return false;
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("DELETE FROM fiche WHERE idCloudFiche = :idCloudFiche AND ("
                             "(idCloudUser1 = :idCloudUser AND idCloudUser1 > 0)"
                             " OR (idCloudUser2 = :idCloudUser AND idCloudUser2 > 0))"));
    q.bindValue(QStringLiteral(":idCloudFiche"), idCloudFiche);
    q.bindValue(QStringLiteral(":idCloudUser"), idCloudUser);
    return exec(q);
}

// Asks for an archive copy and then deletes by cloud id; idFiche serves only the signal. The order
// matters: a directly connected slot can still read the row, which is gone after the DELETE.
bool SQL_tools::deleteLocalFicheWithIdcloud(uint idCloudFiche, uint idCloudUser, uint idFiche)
{
    if (idCloudFiche == 0)
        return false;
    // 0 is no local case (the synchronisation passes it when the user holds no copy): there
    // is nothing to archive.
    if (idFiche > 0)
        emit archiveFiche(idFiche);
    return deleteLocalFicheWithIdcloud(idCloudFiche, idCloudUser);
}

// Turns a signal into a call with a result. The receiver of archiveFiche reports its file through
// archiveWritten, which leaves the path in m_archives for pickup here. This needs the receiver to
// report before the emit returns; a later report is not seen by this call. Returns an empty string
// if there is no usable file.
QString SQL_tools::requestArchive(uint idFiche)
{
    {
        // Drops a path left by an earlier archive of the same case, which could otherwise pass for
        // the result of this request. The lock ends before the emit because archiveWritten takes
        // the same mutex, and holding it across a direct call would deadlock.
        QMutexLocker lock(&m_archivesMutex);
        m_archives.remove(idFiche);
    }
    emit archiveFiche(idFiche);
    QString path;
    {
        // take() removes the entry as it reads it, and gives an empty path when nothing was
        // reported for this case.
        QMutexLocker lock(&m_archivesMutex);
        path = m_archives.take(idFiche);
    }
    const QFileInfo written(path);
    if (path.isEmpty() || !written.isFile() || written.size() <= 0) {
        qWarning() << "No archive copy of case" << idFiche;
        return QString();
    }
    return written.absoluteFilePath();
}

void SQL_tools::archiveWritten(uint idFiche, const QString& path)
{
    QMutexLocker lock(&m_archivesMutex);
    m_archives.insert(idFiche, path);
}

// Deletes the finished cases (stages 3 and 4) tied to the user and returns how many were counted
// just before, or 0 if the DELETE fails. No archiveFiche is emitted on this path.
uint SQL_tools::supprimerFicheTerminees(uint idUser, uint idCloudUser)
{
    PoolConnections pool(this);
    // Count and deletion share this text so that both address the same rows; a condition changed
    // in only one of them would make the returned number wrong.
    const QString where = QStringLiteral(
        " FROM fiche WHERE avancement IN (3, 4) AND ("
        "(idUser = :idUser AND idCloudSociete2 = 0)"
        " OR (idCloudUser1 = :idCloudUser AND idCloudUser1 > 0)"
        " OR (idCloudUser2 = :idCloudUser AND idCloudUser2 > 0 AND idCloudSociete2 > 0))");
    QSqlQuery count(localDb());
    count.prepare(QStringLiteral("SELECT COUNT(*)") + where);
    count.bindValue(QStringLiteral(":idUser"), idUser);
    count.bindValue(QStringLiteral(":idCloudUser"), idCloudUser);
    const uint n = countOf(count);

    QSqlQuery del(localDb());
    del.prepare(QStringLiteral("DELETE") + where);
    del.bindValue(QStringLiteral(":idUser"), idUser);
    del.bindValue(QStringLiteral(":idCloudUser"), idCloudUser);
    return exec(del) ? n : 0;
}

// ---- One-column reads and writes ------------------------------------------------------

namespace {

// Common path of the single-column setters. A column name cannot be a bound parameter, so it is
// joined into the SQL and must come from the code, never from user input; the value is bound. An
// unknown idFiche changes nothing, yet the statement succeeds. date_modif is not set here.
bool setColumn(SQL_tools* tools, uint idFiche, const QString& column, const QVariant& value)
{
    PoolConnections pool(tools);
    QSqlQuery q(tools->localDb());
    q.prepare(QStringLiteral("UPDATE fiche SET ") + column
              + QStringLiteral(" = :value WHERE idFiche = :idFiche"));
    q.bindValue(QStringLiteral(":value"), value);
    q.bindValue(QStringLiteral(":idFiche"), idFiche);
    return SQL_tools::exec(q);
}

} // namespace

bool SQL_tools::setExigence(uint idFiche, int level)
{
    return setColumn(this, idFiche, QStringLiteral("exigence"), uint(level));
}

bool SQL_tools::changeExigenceTrans(uint idFiche, int value)
{
    // Stays signed, matching the cast in addFiche, whereas setExigence binds its level as
    // unsigned.
    return setColumn(this, idFiche, QStringLiteral("exigenceTrans"), value);
}

bool SQL_tools::updateNomPatientFicheLocal(uint idFiche, QString nom, QString prenom)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(
        QStringLiteral("UPDATE fiche SET nom = :nom, prenom = :prenom WHERE idFiche = :idFiche"));
    q.bindValue(QStringLiteral(":nom"), nom);
    q.bindValue(QStringLiteral(":prenom"), prenom);
    q.bindValue(QStringLiteral(":idFiche"), idFiche);
    return exec(q);
}

bool SQL_tools::changeAgeSexe(uint idFiche, ushort sexe_age)
{
    return setColumn(this, idFiche, QStringLiteral("sexe_age"), uint(sexe_age));
}

bool SQL_tools::changeDateDeliver(uint idFiche, QDate date)
{
    // The date is stored as midnight at the start of that day.
    return setColumn(this, idFiche, QStringLiteral("dateDeliver"), QDateTime(date, QTime(0, 0)));
}

void SQL_tools::updateNumeroDentFicheLocal(uint idFiche, int id_dent)
{
    setColumn(this, idFiche, QStringLiteral("id_dent"), id_dent);
}

bool SQL_tools::changeNumeroDent(uint idFiche, QByteArray teeth)
{
    // Writes listeDents, the column addFiche fills from texts[3]. updateNumeroDentFicheLocal has a
    // similar name but writes the single number in id_dent.
    return setColumn(this, idFiche, QStringLiteral("listeDents"), teeth);
}

bool SQL_tools::addContour(uint idFiche, QByteArray contour)
{
    return setColumn(this, idFiche, QStringLiteral("typeContour"), contour);
}

bool SQL_tools::addContextImage(uint idFiche, QByteArray image, int slot)
{
    // The slot becomes part of the column name, so the range check also limits which columns can
    // be written: 3 gives contexte3, while 0 or 5 is refused before any SQL is built.
    if (slot < 1 || slot > 4)
        return false;
    return setColumn(this, idFiche, QStringLiteral("contexte") + QString::number(slot), image);
}

bool SQL_tools::ecrireTypeCommande(uint idFiche, QByteArray order)
{
    return setColumn(this, idFiche, QStringLiteral("typeCommande"), order);
}

bool SQL_tools::ecrireNoteCommande(uint idFiche, QString note)
{
    return setColumn(this, idFiche, QStringLiteral("note_commande"), note);
}

QString SQL_tools::lireNoteCommande(uint idFiche)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    // A statement that cannot be prepared is logged and abandoned here, before binding. The empty
    // result also stands for a missing case or an empty note.
    if (!q.prepare(QStringLiteral("SELECT note_commande FROM fiche WHERE idFiche = :idFiche"))) {
        logFailure(q);
        return QString();
    }
    q.bindValue(QStringLiteral(":idFiche"), idFiche);
    if (exec(q) && q.next())
        return q.value(0).toString();
    return QString();
}

// Assigns the case to a company and resets idCloudUser2 to 0, meaning nobody there has taken it.
// kListMember relies on that 0 to show a sent case to the whole company. All three columns change
// in one statement, so no reader sees a mix of old and new partner.
bool SQL_tools::updateCollaborateurCloud(uint idFiche, uint idSocieteCloud, QString name)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("UPDATE fiche SET idCloudSociete2 = :idSociete, idCloudUser2 = 0,"
                             " nom_societe2 = :name WHERE idFiche = :idFiche"));
    q.bindValue(QStringLiteral(":idSociete"), idSocieteCloud);
    q.bindValue(QStringLiteral(":name"), name);
    q.bindValue(QStringLiteral(":idFiche"), idFiche);
    return exec(q);
}

// The reverse of updateCollaborateurCloud: the contact goes into idCloudUser2 and the company is
// cleared, so at most one of the two calls' targets is set at a time.
bool SQL_tools::updateCollaborateurLocal(uint idFiche, uint idContact, QString name)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("UPDATE fiche SET idCloudUser2 = :idContact, idCloudSociete2 = 0,"
                             " nom_societe2 = :name WHERE idFiche = :idFiche"));
    q.bindValue(QStringLiteral(":idContact"), idContact);
    q.bindValue(QStringLiteral(":name"), name);
    q.bindValue(QStringLiteral(":idFiche"), idFiche);
    return exec(q);
}

bool SQL_tools::setFicheNumBonCommandeLocal(uint idFiche, QString number)
{
    if (idFiche == 0)
        return false;
    // The value is stored with its label, so number 123 becomes "numBonCommande:123"; whoever
    // reads VARCHAR1 has to expect the prefix.
    return setColumn(this, idFiche, QStringLiteral("VARCHAR1"),
                     QStringLiteral("numBonCommande:") + number);
}

// This column decides whether the user sees the case at stages 1 to 3 as its first cloud user.
// Writing 0 ends that match, since the list condition requires a value above 0.
bool SQL_tools::fiche_setIdcloudUser(uint idFiche, uint idCloudUser1)
{
    return setColumn(this, idFiche, QStringLiteral("idCloudUser1"), idCloudUser1);
}

bool SQL_tools::fiche_setIdcloudSociete(uint idFiche, uint idCloudSociete)
{
    return setColumn(this, idFiche, QStringLiteral("idCloudSociete"), idCloudSociete);
}

// 0 covers several outcomes: no such case, a failed query, a NULL column or a case without cloud
// id.
uint SQL_tools::get_idCloudFiche_Whith_IdFiche(uint idFiche)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT idCloudFiche FROM fiche WHERE idFiche = :idFiche"));
    q.bindValue(QStringLiteral(":idFiche"), idFiche);
    if (exec(q) && q.next())
        return q.value(0).toUInt();
    return 0;
}

// Returns a live query like getFichelocal, limited to seven columns. Positions run from 0
// (avancement) to 6 (idCloudSociete2), so new columns are best added at the end.
QSqlQuery SQL_tools::getDataForContextMenu(uint idFiche)
{
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT avancement, idCloudUser2, nom, prenom, idUser, send,"
                             " idCloudSociete2 FROM fiche WHERE idFiche = :idFiche"));
    q.bindValue(QStringLiteral(":idFiche"), idFiche);
    exec(q);
    return q;
}
