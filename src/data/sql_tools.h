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
    // Local table `fiche` only. The operations that return a query return it executed and
    // not yet positioned; it belongs to the calling thread's "local" connection, so a pool
    // job reads it inside its own PoolConnections scope (see run()).
    //
    // A user is given by the local idUser and the cloud idCloudUser (0 while unregistered); a
    // cloud id of 0 never matches another user's rows. The list, its page count and the two
    // counts share one membership rule:
    //   state 0 or 4 owned by idUser, or state 1 to 3 sent by idCloudUser, taken by
    //   idCloudUser, or addressed to idCloudSociete, fetched (send 1) and taken by nobody.

    // values: [0] existing case (non-zero: nothing stored, 0 returned), [1] avancement,
    // [2] exigence, [3] idUser, [4] idCloudSociete, [5] id_dent, [6] exigenceTrans,
    // [7] idCloudSociete2, [8] idCloudUser1, [9] isIntensityLambdas.
    // texts: [0] nom_societe1, [1] nom, [2] nom_societe2, [3] listeDents, [4] unused,
    // [5] typeMoignon. pictures: [0] photo_dent, [1] carte_dent (both compressed).
    // Returns the new idFiche, 0 when nothing was stored.
    uint addFiche(QVector<uint> values, QString* texts, QByteArray* pictures, QDateTime date,
                  QByteArray calibration);
    // All 38 columns of one case.
    QSqlQuery getFichelocal(uint idFiche);
    // One page of list rows: idFiche, avancement, nom, idCloudFiche, date_creation, prenom,
    // nom_societe1, nom_societe2, send, idCloudUser2, idCloudSociete, dateDeliver, date_modif,
    // version, isIntensityLambdas; newest change first. A non-empty filter must match (LIKE
    // "%filter%") nom, prenom, date_creation, idFiche, nom_societe1 or nom_societe2.
    QSqlQuery selectFicheCoursFromUser(uint idUser, QString filter, uint idCloudUser,
                                       uint idCloudSociete, int page, int pageSize);
    // The number of rows selectFicheCoursFromUser pages through with the same arguments.
    uint countFicheCoursFromUser(uint idUser, QString filter, uint idCloudUser,
                                 uint idCloudSociete);
    // The first 14 list columns, then idUser: what the user sent from this company, took
    // for it, or what is addressed to it and untaken; records that came by file left out.
    QSqlQuery selectFicheExportableFromUser(uint idCloudUser, uint idCloudSociete);
    // List members in states 0 to 2 / 3 and 4 (0 when the statement fails). Without the
    // company, orders addressed to it and taken by nobody are not counted.
    uint getNumberOfFicheCours(uint idUser, uint idCloudUser, uint idCloudSociete = 0);
    uint getNumberOfFicheTermine(uint idUser, uint idCloudUser, uint idCloudSociete = 0);

    bool deleteLocalFiche(uint idFiche);
    // Deletes the rows of that cloud id the user sent or took; false at once for 0.
    bool deleteLocalFicheWithIdcloud(uint idCloudFiche, uint idCloudUser);
    // The same after emitting archiveFiche(idFiche), whose receiver must have finished the
    // case's archive copy when it returns (connect it directly or blocking-queued).
    bool deleteLocalFicheWithIdcloud(uint idCloudFiche, uint idCloudUser, uint idFiche);
    // Deletes the user's finished cases (own without cloud lab, sent, taken); the number
    // deleted, 0 when the deletion did not run.
    uint supprimerFicheTerminees(uint idUser, uint idCloudUser);

    // One column of the case idFiche each.
    bool setExigence(uint idFiche, int level);
    bool changeExigenceTrans(uint idFiche, int value);
    bool updateNomPatientFicheLocal(uint idFiche, QString nom, QString prenom);
    bool changeAgeSexe(uint idFiche, ushort sexe_age);
    bool changeDateDeliver(uint idFiche, QDate date);
    void updateNumeroDentFicheLocal(uint idFiche, int id_dent);
    bool changeNumeroDent(uint idFiche, QByteArray teeth);
    bool addContour(uint idFiche, QByteArray contour);
    // slot 1 to 4 (contexte1..4); any other slot writes nothing and returns false.
    bool addContextImage(uint idFiche, QByteArray image, int slot);
    bool ecrireTypeCommande(uint idFiche, QByteArray order);
    bool ecrireNoteCommande(uint idFiche, QString note);
    QString lireNoteCommande(uint idFiche);
    // Target laboratory: a cloud one (idCloudSociete2, nobody has taken it yet) or a
    // hand-entered contact (idCloudUser2 = its IdContact, idCloudSociete2 = 0).
    bool updateCollaborateurCloud(uint idFiche, uint idSocieteCloud, QString name);
    bool updateCollaborateurLocal(uint idFiche, uint idContact, QString name);
    // VARCHAR1 = "numBonCommande:" + number (a shade comment stored before is dropped).
    bool setFicheNumBonCommandeLocal(uint idFiche, QString number);
    bool fiche_setIdcloudUser(uint idFiche, uint idCloudUser1);
    bool fiche_setIdcloudSociete(uint idFiche, uint idCloudSociete);
    // 0 when there is no such case.
    uint get_idCloudFiche_Whith_IdFiche(uint idFiche);
    // avancement, idCloudUser2, nom, prenom, idUser, send, idCloudSociete2.
    QSqlQuery getDataForContextMenu(uint idFiche);
    // (end of section)

    // ---- Companies (sql_tools_societe.cpp) --------------------------------------------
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
    // What the service publishes for every installation and what each one reports back.
    // Reads give an empty result without cloud or on failure; writes tell nobody.

    struct CloudNotification
    {
        int idNotification = 0;
        QString type; // "webinar", "update", anything else is information
        QDateTime creationDate; // UTC
        QString message;
        QUrl url;
    };
    struct CloudChangelogEntry
    {
        int idChangelog = 0;
        QString content;
        float version = 0.0f;
        QDateTime date; // UTC
    };

    // One item per guide: id, version, name, date ("yyyy-MM-dd").
    QList<QStringList> getShadeGuideList();
    // The guide's file, empty when missing.
    QByteArray getShadeGuideData(int idShadeGuide);
    // Notifications in the catalogue language, oldest first.
    QList<CloudNotification> getCloudNotificationList();
    // Changelog entries in the catalogue language up to this program's commercial version,
    // highest version first.
    QList<CloudChangelogEntry> getCloudChangelogList();
    // "fr" for a French locale; else the locale's language when langFolder holds an entry
    // of that base name (such as "de.qm"); else "en". localeName as QLocale::name() gives it.
    static QString catalogueLanguage(const QString& localeName, const QString& langFolder);
    // The same for the system locale and the folder "lang" beside the program.
    static QString catalogueLanguage();
    // Every column of the published versions newer than the running one, by column name
    // (values in row order, ordered by idVersion); empty when none or the version is unset.
    QMap<QString, QVariantList> getSoftwareUpdateInfo();
    void logErrorCloud(const int& errorNumber, const QString& type, const QString& description,
                       const QByteArray& data);
    // installType "install" (new company) or "update" (restored company).
    void logSoftwareInstall(QString login, QString installType);
    // The last device seen for the company login: updates its one row, or adds a row when
    // it has none or several. Opens a cloud connection of its own: it runs as a pool job
    // nobody waits for, beside whatever holds the shared one.
    void logChromalyneToLogin(QString serialNumber, QString firmwareVersion);

    // -- Lab preferences (sql_tools_preferences.cpp)
    // One preference string per company cloud id (table societeData, local and cloud):
    // "key:value" items joined by ";". A company without cloud id (0) stores nothing.

    // Empty when missing or on failure.
    QString getProsthesistPreferencesLocal(uint idCloudSociete);
    // Empty when missing; "error" when the cloud cannot be read.
    QString getProsthesistPreferencesCloud(uint idCloudSociete);
    // Replace the company's string; false for id 0 and for the read-failure text "error".
    bool setProsthesistPreferencesLocal(uint idCloudSociete, QString preferences);
    bool setProsthesistPreferencesCloud(uint idCloudSociete, QString preferences);
    // Whether the local string holds the item "prefTeethNumberChart:US".
    bool isUSNumberChart(uint idCloudSociete);
    // (idFiche, idCloudFiche) of the orders fetched by the laboratory and accepted by none
    // of its users.
    QList<QPair<uint, uint>> getProsthesistNonAcceptedFiches(uint idCloudSocieteLab);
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
