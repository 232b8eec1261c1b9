#pragma once

#include <QAtomicInt>
#include <QDate>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QThread>
#include <QtConcurrent>

class QNetworkReply;
class STORAGE_tools;
class PoolConnections;

// The one gateway to the local database ("hueward" on the program's own server) and to the
// cloud database. One instance, created on the interface thread.
//
// How an operation is written (each in the sql_tools_<topic>.cpp of its topic):
//  - local: `PoolConnections pool(this);` first when it may run on the thread pool, then
//    `QSqlQuery q(localDb()); q.prepare(...); q.bindValue(...); if (!exec(q)) ...`;
//  - cloud: `CloudSession cloud(this); if (!cloud) return <failure>;` then statements on
//    `cloud.db()`; the session closes the connection (and logs "-> db : Cloud off") on every
//    path once it opened it;
//  - order-state jobs: `PrivateConnections tmp(this, idFiche);` ("localtmp"/"cloudtmp" + id).
// Every value is bound; exec() logs a failed statement with its error and prepared text.
class SQL_tools : public QObject
{
    Q_OBJECT
public:
    SQL_tools();
    ~SQL_tools() override;

    // Cloud server address, database and port, set by the constructor from the settings.
    static QString dbCloudIp;
    static QString dbCloudName;
    static int dbPort;
    // The cloud server the given environment uses: the production server for
    // "tovik-production-01", the test server otherwise.
    static QString cloudHostFor(const QString& environmentName);

    // Company credentials (cloud login and the stored company cloud password).
    void changeId(QString login);
    void changePwd(QString password);
    QString getId();
    QString getPwd();

    void changeIP(QString ip);
    void changePORT(int port);
    void changeCloudName(QString name);
    QString getIP();
    int getPORT();
    QString getCloudName();

    // The shared cloud connection of the calling thread.
    bool SQL_connectionCloud();
    bool forced_SQL_connectionCloud();
    // Whether a shared cloud connection is open at this moment (on any thread).
    bool isCloudOpen();
    void SQL_disconnectionCloud();
    bool isLocalDbOpen();

    // True when the internet-check page answered without error within 3000 ms.
    bool checkInternetConnection();
    // 0 before or during a check, 1 answered, 255 error or time-out.
    quint8 internetFlag() const { return m_internet; }

    void updateVersion(float version);
    float runningVersion() const { return m_version; }
    QDate getCloudDate();

    // ---- Shared tools of the operations ------------------------------------------------

    // The connection "local" of the calling thread: the shared one on the interface thread,
    // the job's own one inside a PoolConnections scope. Opened (again) when it is closed.
    QSqlDatabase localDb();
    // The shared cloud connection of the calling thread, as it is (closed between operations).
    QSqlDatabase cloudDb();
    // Executes a prepared statement; a failure is logged with the error and the SQL text
    // as prepared (placeholders, never the bound values).
    static bool exec(QSqlQuery& query);
    static void logFailure(const QSqlQuery& query);
    // Registers a connection under `name` set up as "local" or as "cloud" (with the derived
    // password and the TLS settings); not opened. The caller removes it.
    QSqlDatabase addLocalConnection(const QString& name);
    QSqlDatabase addCloudConnection(const QString& name);

    // Runs `f` on the global thread pool inside a PoolConnections scope.
    template <typename F>
    auto run(F f) -> QFuture<decltype(f())>;

    STORAGE_tools* storage() const { return m_storage; }

    // Opens the shared cloud connection of this thread for one operation and closes it
    // when the operation ends, on every path (only when it opened it).
    class CloudSession
    {
    public:
        explicit CloudSession(SQL_tools* tools, bool forced = false);
        ~CloudSession();
        CloudSession(const CloudSession&) = delete;
        CloudSession& operator=(const CloudSession&) = delete;
        bool isOpen() const { return m_open; }
        explicit operator bool() const { return m_open; }
        QSqlDatabase db() const;
        // Closes now (same as the end of the session).
        void close();

    private:
        SQL_tools* m_tools;
        bool m_open = false;
        bool m_owner = false;
    };

    // The private connections of an order-state job: "localtmp" + id and, when asked,
    // "cloudtmp" + id, opened at construction, closed and removed at destruction.
    class PrivateConnections
    {
    public:
        PrivateConnections(SQL_tools* tools, uint idFiche, bool withCloud = true);
        ~PrivateConnections();
        PrivateConnections(const PrivateConnections&) = delete;
        PrivateConnections& operator=(const PrivateConnections&) = delete;
        QSqlDatabase local() const { return m_local; }
        QSqlDatabase cloud() const { return m_cloud; }
        bool localOpen() const { return m_local.isOpen(); }
        bool cloudOpen() const { return m_cloud.isOpen(); }

    private:
        QString m_localName;
        QString m_cloudName;
        QSqlDatabase m_local;
        QSqlDatabase m_cloud;
    };

    // ---- Case records (sql_tools_fiche.cpp) -------------------------------------------
    // (end of section)

    // ---- Companies (sql_tools_societe.cpp) --------------------------------------------
    // The company of the installation: its single local row and its cloud row. Every
    // company-scoped cloud statement is keyed by the stored login (changeId). The cloud
    // password in `mot_de_passe` is stored protected (CompanySecret) by every writer.

    // Local insert of nom, complement_nom, description, telephone, mot_de_passe, login, type,
    // marketURL (8 texts, in this order); `type` is derived from the login.
    bool addSociete(const QString* values);
    // Local read of the 25 columns below, in this order (executed, not positioned):
    // nom, complement_nom, adresse, code_postal, ville, date, nb_util, telephone, idCloud,
    // mot_de_passe (stored form), derniere_modification, idSociete, login, type, marketURL,
    // data_varChar1, data_varChar2, data_int, description, rawAdresseData, pays, lat, lon,
    // idPlace, version.
    QSqlQuery selectSociete();
    uint nbSociete();
    bool increment_societe_nb_user(uint idSociete);
    bool decrement_societe_nb_user(uint idSociete);
    bool incrementUsersCloud();
    bool decrementUsersCloud();
    // Local update of nom, complement_nom, description, telephone, type, marketURL,
    // data_varChar1 (7 texts).
    bool updateSocieteData(const QString* values);
    // rawAdresseData, pays, ville, code_postal, adresse, lat, lon (decimal degrees), idPlace:
    // local row, then the cloud row of `idCloud` (when not 0). Result: the local update.
    bool updateSocieteAdresseData(const QStringList& address, uint idCloud);
    // Local update of login and mot_de_passe (2 texts), with the type derived from the login.
    bool updateAdminData(const QString* values);
    // (cloud id, cloud version) of the stored login's cloud row; ("0", "0") when there is
    // none, several, or the cloud cannot be reached.
    QStringList isOldSocieteOnCloud();
    // Registers the local company on the cloud, or takes over the cloud row that already
    // carries the stored login; writes the id into the local idCloud. 0 on failure.
    uint sendSocieteToCloud(uint idSociete);
    // Pushes 17 texts (nom, complement_nom, adresse, code_postal, ville, telephone, login,
    // type, description, rawAdresseData, pays, lat, lon, idPlace, marketURL, version, mail),
    // the user count (*nbUtil) and the dates (date_inscription, derniere_modification) to the
    // stored login's cloud row.
    bool synchroniseSocieteToCloud(const QString* values, const uint* nbUtil,
                                   const QDateTime* dates);
    // Rebuilds the local company and its users from the cloud company `idCloud` of the stored
    // login, in one local transaction: on failure the local tables stay as they were.
    bool restoreFromCloud(uint idCloud);

    // "1" (laboratory) when the login begins with the digit 1, else "0".
    static QString companyType(const QString& login);
    // A decimal-degree text as micro-degrees, truncated toward zero; exact for texts of up
    // to six decimals (48.856613 gives 48856613).
    static qint32 microDegrees(const QString& degrees);
    // (end of section)

    // ---- Users (sql_tools_utilisateur.cpp) --------------------------------------------
    // (end of section)

    // ---- Contacts and lab look-ups (sql_tools_contact.cpp) ----------------------------
    // (end of section)

    // ---- Order states (sql_tools_avancement.cpp) --------------------------------------
    // (end of section)

    // ---- Sending an order (sql_tools_send.cpp) ----------------------------------------
    // (end of section)

    // ---- Synchronisation (sql_tools_synchro.cpp) --------------------------------------
    // (end of section)

    // ---- Record export files (sql_tools_export.cpp) -----------------------------------
    // (end of section)

    // ---- Backups and restores (sql_tools_backup.cpp) ----------------------------------
    // (end of section)

    // ---- Cloud catalogues and logs (sql_tools_catalogue.cpp) --------------------------
    // (end of section)

signals:
    void ficheloadingStart(uint idFiche);
    void ficheloadingStop(uint idFiche, uint idCollaborateur, int avancement);
    void sendUnselectFiche();
    void archiveFiche(uint idFiche);

public slots:
    void replyFinished(QNetworkReply* reply);

private:
    friend class PoolConnections;
    bool openCloud(QSqlDatabase db);
    void closeCloud(QSqlDatabase db);
    void configureLocal(QSqlDatabase& db) const;
    void configureCloud(QSqlDatabase& db) const;

    QString m_login;
    QString m_password;
    QString m_ip;
    int m_port = 0;
    QString m_cloudName;
    STORAGE_tools* m_storage = nullptr;
    quint8 m_internet = 0;
    float m_version = -1.0f;
    QThread* m_ownerThread = nullptr;
    QAtomicInt m_cloudOpen;
};

#include "poolconnection.h"

template <typename F>
auto SQL_tools::run(F f) -> QFuture<decltype(f())>
{
    return QtConcurrent::run([this, f]() {
        PoolConnections pool(this);
        return f();
    });
}
