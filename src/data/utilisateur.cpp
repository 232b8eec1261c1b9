/*
 * Keeps the logged-in user's fields in memory and turns the operations on them into calls on
 * SQL_tools. Some calls are made directly; others are packed into a job for SQL_tools::run, and
 * the caller waits for the result, either blocking or polling with progress signals. The jobs
 * capture copies taken beforehand and never the object itself, so the fields are read and written
 * on the calling thread. Operations on the current user rely on idUtilisateur and idCloud, which
 * connect() fills, so it has to succeed first.
 */
#include "utilisateur.h"

#include "sql_tools.h"

#include <QDebug>
#include <QSqlQuery>
#include <QThread>

namespace {

// The local row as the user object reads it (by position).
struct UserRow
{
    // Stays false when the query gives no row, which lets connect() tell a missing user from a row
    // of empty values.
    bool found = false;
    uint idUtilisateur = 0;
    QString nom;
    QString prenom;
    QDateTime date;
    QString telephone;
    uint idCloud = 0;
    QString mail;
    // Raw bytes of column 9, only passed on to userMailPassword(); the object's mailMdp takes that
    // call's result instead.
    QByteArray legacyMailMdp;
    QString mailServer;
    int mailType = 0;
    QString teintier;
};

} // namespace

utilisateur::utilisateur(SQL_tools* sql) : m_sql(sql) {}

// Polls rather than calling result() at once, because a blocked interface thread could not
// repaint. loadingInc(1) counts polls and not work done, so receivers cannot derive a percentage
// from it.
template <typename R, typename F>
R utilisateur::runWithProgress(F job)
{
    emit loadingStart();
    QFuture<R> future = m_sql->run(job);
    // The receivers process pending events: the window stays painted while this polls.
    while (!future.isFinished()) {
        emit loadingInc(1);
        // Pauses 1.5 ms between polls so that waiting does not keep a processor core busy.
        QThread::usleep(1500);
    }
    emit loadingStop();
    return future.result();
}

bool utilisateur::connect(uint id)
{
    SQL_tools* sql = m_sql;
    // The query is created and read entirely inside the job, since a Qt database connection
    // belongs to the thread that opened it; only plain values leave in the UserRow.
    const UserRow row = sql->run([sql, id]() {
                               UserRow r;
                               QSqlQuery q = sql->selectUser(id);
                               if (!q.next())
                                   return r;
                               r.found = true;
                               r.idUtilisateur = q.value(0).toUInt();
                               r.nom = q.value(1).toString();
                               r.prenom = q.value(2).toString();
                               r.date = q.value(3).toDateTime();
                               // setTimeSpec() relabels the value without converting it: a stored
                               // 14:30 stays 14:30 and now means UTC.
                               r.date.setTimeSpec(Qt::UTC); // stored in UTC
                               r.telephone = q.value(4).toString();
                               r.idCloud = q.value(5).toUInt();
                               // Columns 6 and 7 are not read, so the positions jump from 5 to 8;
                               // a change to the column order in selectUser() must be mirrored
                               // here.
                               r.mail = q.value(8).toString();
                               r.legacyMailMdp = q.value(9).toByteArray();
                               r.mailServer = q.value(10).toString();
                               r.mailType = q.value(11).toInt();
                               r.teintier = q.value(12).toString();
                               return r;
                           })
                            .result();
    if (!row.found) {
        emit loadingStop();
        return false;
    }
    // Nothing is assigned before this point, so a failed load leaves the previous user's fields
    // intact.
    idUtilisateur = qint32(row.idUtilisateur);
    nom = row.nom;
    prenom = row.prenom;
    date = row.date;
    telephone = row.telephone;
    idCloud = row.idCloud;
    mail = row.mail;
    mailServer = row.mailServer;
    mailType = row.mailType;
    teintier = row.teintier;
    mailMdp = m_sql->userMailPassword(row.idUtilisateur, row.legacyMailMdp);
    return true;
}

bool utilisateur::setMailData(QString mail, QString password, QString server, int type,
                              CredentialStore::Status* secretStatus)
{
    if (server.isEmpty() && !mail.isEmpty()) {
        const QStringList parts = mail.split(QLatin1Char('@'));
        // value(1) gives an empty string when the address has no @, where indexing would fail. A
        // domain of example.com leads to the server smtp.example.com.
        const QString domain = parts.value(1);
        if (domain.isEmpty()) {
            qDebug() << "erreur de détermination de server Email";
            return false;
        }
        server = QStringLiteral("smtp.") + domain;
    }
    // The fields change before the database is asked, so they hold the new account even when the
    // update below returns false.
    this->mail = mail;
    mailMdp = password;
    mailServer = server;
    mailType = type;
    return m_sql->updateUtilisateurMailData(mail, password, server, type, uint(idUtilisateur),
                                            secretStatus);
}

void utilisateur::deleteMail()
{
    mail.clear();
    mailMdp.clear();
    mailServer.clear();
    mailType = 0;
}

void utilisateur::getNumberOfFicheUser(uint idCloudSociete)
{
    nbFicheCours = m_sql->getNumberOfFicheCours(uint(idUtilisateur), idCloud, idCloudSociete);
    nbFicheTermine = m_sql->getNumberOfFicheTermine(uint(idUtilisateur), idCloud, idCloudSociete);
}

uint utilisateur::registerOnCloud(uint idSocieteCloud)
{
    SQL_tools* sql = m_sql;
    const uint id = uint(idUtilisateur);
    const uint newId =
        sql->run([sql, id, idSocieteCloud]() { return sql->sendUserToCloud(id, idSocieteCloud); })
            .result();
    // A result of 0 means failure and must not overwrite a cloud id the user already has.
    if (newId != 0)
        idCloud = newId;
    return newId;
}

bool utilisateur::addUser(QString nom, QString prenom, QString title, QString text4, QString text5,
                          QString text6, uint idSociete)
{
    return m_sql->addUser({nom, prenom, title, text4, text5, text6}, idSociete);
}

bool utilisateur::synchroniseCloud(uint idSocieteCloud)
{
    // The values travel as a bare list, so their position is all that identifies them; keep this
    // order in step with synchroniseUserToCloud().
    const QStringList values{nom,
                             prenom,
                             telephone,
                             QString::number(idSocieteCloud),
                             QString::number(idUtilisateur),
                             mail,
                             mailServer,
                             QString::number(mailType)};
    SQL_tools* sql = m_sql;
    const QDateTime created = date;
    const uint cloudId = idCloud;
    const bool ok = sql->run([sql, values, created, cloudId]() {
                           return sql->synchroniseUserToCloud(values, created, cloudId);
                       })
                        .result();
    if (!ok)
        qDebug() << " Problem of synchronisation of local user into the cloud ...";
    return ok;
}

bool utilisateur::updateUtilisateurLocal(QString nom, QString prenom, QString title, uint id)
{
    SQL_tools* sql = m_sql;
    const QStringList values{nom, prenom, title};
    const bool ok =
        sql->run([sql, values, id]() { return sql->updateUserLocal(values, id); }).result();
    if (!ok)
        qDebug() << " Problem of updating of local user into the cloud ...";
    return ok;
}

bool utilisateur::deleteUser()
{
    SQL_tools* sql = m_sql;
    // Copied before the job starts, because receivers process events during the wait and could
    // change the fields meanwhile.
    const uint id = uint(idUtilisateur);
    const uint cloudId = idCloud;
    return runWithProgress<bool>([sql, id, cloudId]() { return sql->deleteUser(id, cloudId); });
}

bool utilisateur::ChangeDefaultShade(uint shade)
{
    return m_sql->user_ChangeDefaultShade(uint(idUtilisateur), shade);
}

uint utilisateur::supprimerFicheTerminees()
{
    SQL_tools* sql = m_sql;
    const uint id = uint(idUtilisateur);
    const uint cloudId = idCloud;
    const uint n = runWithProgress<uint>(
        [sql, id, cloudId]() { return sql->supprimerFicheTerminees(id, cloudId); });
    // Only the id is reset; the name, mail and cloud fields keep their values until the next
    // connect(). With nothing deleted, the user stays logged in.
    if (n != 0)
        idUtilisateur = -1;
    return n;
}
