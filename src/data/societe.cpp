/*
 * Keeps one company's row in memory and passes its changes to the local database and the cloud
 * through SQL_tools. connect() fills the members, and the later calls lean on them: idSociete
 * picks the local row, and a non-zero idCloud switches on the cloud side of the user count. Much
 * of the database work runs as jobs given to SQL_tools::run(), yet each method waits for its job,
 * so callers get a plain result. Longer operations wait in poll(), which feeds the loading signals
 * meanwhile.
 */
#include "societe.h"

#include "companysecret.h"
#include "notice.h"
#include "sql_tools.h"

#include <QDebug>
#include <QSqlRecord>
#include <QThread>

namespace {

// What the load job hands back: the company row copied off the job's own connection, which
// ends with the job.
struct CompanyRead
{
    bool ok = false; // the statement ran and gave a row
    // Kept apart from `ok`: a row can be read while its password cannot be revealed, and connect()
    // needs both.
    bool passwordOk = false;
    QSqlRecord row;
    QString password;
};

} // namespace

societe::societe(SQL_tools* sql) : m_sql(sql) {}

// Blocks the calling thread until the job ends, emitting about every 1.5 ms: a 300 ms job gives at
// most some 200 steps. The number of steps follows the job's duration, not its progress.
template <typename Future>
void societe::poll(const Future& future)
{
    while (!future.isFinished()) {
        emit loadingInc(1);
        QThread::usleep(1500);
    }
}

// A failed load returns before any member is assigned, so the earlier values and the credentials
// held by SQL_tools stay as they were.
bool societe::connect()
{
    qDebug() << "Societe : connecting to societe ";
    // Exactly one company must exist locally; zero or several both end here, before
    // loadingStart(), so no loadingStop() is owed.
    if (m_sql->nbSociete() != 1) {
        qDebug() << " Societe : connection impossible numbe rof societe in local DB is wrong ";
        return false;
    }
    emit loadingStart();
    SQL_tools* sql = m_sql;
    auto job = sql->run([sql]() {
        CompanyRead read;
        QSqlQuery q = sql->selectSociete();
        // An inactive query is a statement that failed, a false next() an empty result; both hand
        // back the defaults, with `ok` false.
        if (!q.isActive() || !q.next())
            return read;
        read.ok = true;
        read.row = q.record();
        read.passwordOk = CompanySecret::reveal(q.value(9).toString(), &read.password);
        return read;
    });
    poll(job);
    CompanyRead read = job.result();
    if (!read.ok || !read.passwordOk) {
        // Empty or half-read credentials would only make every cloud connection fail later.
        qWarning() << "Societe : the company row cannot be read";
        emit loadingStop();
        return false;
    }
    // Fields are taken by position, so the column order of selectSociete() must match these
    // indexes. Column 9 is left out because the job has already revealed it into read.password.
    const QSqlRecord& r = read.row;
    nom = r.value(0).toString();
    complement_nom = r.value(1).toString();
    adresse = r.value(2).toString();
    code_postal = r.value(3).toString();
    ville = r.value(4).toString();
    date = r.value(5).toDateTime();
    nb_util = r.value(6).toUInt();
    telephone = r.value(7).toString();
    idCloud = r.value(8).toUInt();
    mot_de_passe = read.password;
    derniere_modification = r.value(10).toDateTime();
    idSociete = r.value(11).toUInt();
    login = r.value(12).toString();
    type = r.value(13).toString();
    marketURL = r.value(14).toString();
    mail = r.value(QStringLiteral("data_varChar1")).toString();
    description = r.value(18).toString();
    rawAdresseData = r.value(19).toString();
    pays = r.value(20).toString();
    // Kept exact (not rounded to a float): a float cannot hold micro-degrees beyond 32°.
    lat = r.value(21).toInt() / 1000000.0;
    // Stored as whole millionths of a degree: 2352200 gives 2.3522.
    lon = r.value(22).toInt() / 1000000.0;
    idPlace = r.value(23).toString();
    version = r.value(24).toFloat();

    m_sql->changeId(login);
    m_sql->changePwd(mot_de_passe);
    emit loadingStop();
    return true;
}

void societe::setVersion(float v)
{
    version = v;
    m_sql->updateVersion(v);
}

uint societe::getNbUser()
{
    SQL_tools* sql = m_sql;
    return sql->run([sql]() { return sql->nbUser(); }).result();
}

// The job holds only the pointer, so the caller's array must live until result() returns. The
// members are not updated here.
bool societe::updateSociete(QString* values)
{
    SQL_tools* sql = m_sql;
    return sql->run([sql, values]() { return sql->updateSocieteData(values); }).result();
}

bool societe::updateSocieteAdresseData(QStringList address)
{
    SQL_tools* sql = m_sql;
    // Copied first so that the job captures a value and does not touch this object.
    const uint id = idCloud;
    return sql->run([sql, address, id]() { return sql->updateSocieteAdresseData(address, id); })
        .result();
}

bool societe::updateAdminData(QString* values)
{
    SQL_tools* sql = m_sql;
    return sql->run([sql, values]() { return sql->updateAdminData(values); }).result();
}

uint societe::registerOnCloud()
{
    qDebug() << "Societe : Registering on cloud";
    SQL_tools* sql = m_sql;
    const uint id = idSociete;
    const uint result = sql->run([sql, id]() { return sql->sendSocieteToCloud(id); }).result();
    // Zero means failure: idCloud then keeps its former value and the user is told.
    if (result != 0) {
        idCloud = result;
        return result;
    }
    Notices::tell(Notice::Plain, tr("Attention"),
                  tr("L'inscription de votre société sur le cloud a échoué.\n"
                     "Veuillez réessayer plus tard."));
    return 0;
}

// Stores the row without filling the members; connect() does that. The order of the eight values
// is the one SQL_tools::addSociete() receives.
bool societe::addSociete(const QString& nom_, const QString& complement_nom_,
                         const QString& description_, const QString& telephone_,
                         const QString& mot_de_passe_, const QString& login_, const QString& type_,
                         const QString& marketURL_)
{
    qDebug() << "Societe : add societe to local DB";
    const QStringList values{nom_,          complement_nom_, description_, telephone_,
                             mot_de_passe_, login_,          type_,        marketURL_};
    SQL_tools* sql = m_sql;
    auto job = sql->run([sql, values]() {
        const QString array[8] = {values[0], values[1], values[2], values[3],
                                  values[4], values[5], values[6], values[7]};
        return sql->addSociete(array);
    });
    poll(job);
    emit loadingStop();
    return job.result();
}

// The order is a contract with synchroniseCloud(), which passes these 17 texts on by index.
// Coordinates get six decimals (48.8566 becomes "48.856600"); six significant digits hide the
// float's noise in the version, so 1.2f gives "1.2" and not 1.2000000477.
QStringList societe::synchronisationTexts() const
{
    return {nom,
            complement_nom,
            adresse,
            code_postal,
            ville,
            telephone,
            login,
            type,
            description,
            rawAdresseData,
            pays,
            QString::number(lat, 'f', 6),
            QString::number(lon, 'f', 6),
            idPlace,
            marketURL,
            QString::number(double(version), 'g', 6),
            mail};
}

bool societe::synchroniseCloud()
{
    qDebug() << "Societe : Synchronise cloud societe from local societe";
    const QStringList texts = synchronisationTexts();
    const uint counts[2] = {nb_util, idCloud};
    const QDateTime dates[2] = {date, derniere_modification};
    SQL_tools* sql = m_sql;
    const bool ok = sql->run([sql, texts, counts, dates]() {
                           QString values[17];
                           // The bound must equal the number of texts in synchronisationTexts(): a
                           // text added there needs both 17s raised.
                           for (int i = 0; i < 17; ++i)
                               values[i] = texts.at(i);
                           return sql->synchroniseSocieteToCloud(values, counts, dates);
                       })
                        .result();
    if (!ok)
        qDebug() << " Problem of synchronisation of local societe on the cloud...";
    return ok;
}

// The result speaks for the cloud step alone: it is false when idCloud is 0, even if the local
// count went up.
bool societe::incrementUsers()
{
    bool cloud = false;
    if (idCloud != 0)
        cloud = m_sql->incrementUsersCloud();
    // The count in memory follows only a successful local update, so the two stay in step.
    if (m_sql->increment_societe_nb_user(idSociete))
        ++nb_util;
    return cloud;
}

// Unlike incrementUsers(), the result is that of the local update; the cloud job is waited for but
// its outcome is not read.
bool societe::decrementUsers()
{
    emit loadingStart();
    SQL_tools* sql = m_sql;
    if (idCloud != 0) {
        auto cloud = sql->run([sql]() { return sql->decrementUsersCloud(); });
        poll(cloud);
    }
    const uint id = idSociete;
    auto local = sql->run([sql, id]() { return sql->decrement_societe_nb_user(id); });
    poll(local);
    const bool ok = local.result();
    // The test keeps the count from passing below zero.
    if (ok && nb_util > 0)
        --nb_util;
    emit loadingStop();
    return ok;
}

bool societe::setGeolocData(const QString& rawAdresseData_, const QString& pays_,
                            const QString& ville_, const QString& code_postal_,
                            const QString& adresse_, const QString& lat_, const QString& lon_,
                            const QString& idPlace_)
{
    qDebug() << "Societe -> Ajout/modif de données de géolocalisation.";
    rawAdresseData = rawAdresseData_;
    pays = pays_;
    ville = ville_;
    code_postal = code_postal_;
    adresse = adresse_;
    lat = lat_.toDouble();
    lon = lon_.toDouble();
    idPlace = idPlace_;
    // The members already hold the new address here, whatever this update returns.
    return m_sql->updateSocieteAdresseData(
        {rawAdresseData_, pays_, ville_, code_postal_, adresse_, lat_, lon_, idPlace_}, idCloud);
}
