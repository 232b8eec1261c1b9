#pragma once

#include <QAtomicInt>
#include <QDate>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QtConcurrent>

#include <optional>

#include "credentialstore.h"
#include "sqlcolumnmap.h"

#include "shade_guide.h"
namespace Tovik_Globals {
struct FileData;
}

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
    // Texts are written as texts: a null QString bound to a statement would become SQL NULL,
    // and callers pass empty names, notes and labels as default strings, so every bound string
    // that is null is bound as the empty text instead. A value meant to be NULL is bound as
    // QVariant() (no type). Every way of running a statement here calls it first.
    static void bindTextsAsText(QSqlQuery& query);
    // Opens a connection and puts it in utf8mb4: with MariaDB's client library Qt's driver
    // announces 3-byte utf8, which refuses 4-byte characters (emoji in names and texts).
    static bool openConnection(QSqlDatabase& db);
    static void logFailure(const QSqlQuery& query);
    // Registers a connection under `name` set up as "local" or as "cloud" (with the derived
    // password and the TLS settings); not opened. The caller removes it.
    QSqlDatabase addLocalConnection(const QString& name);
    QSqlDatabase addCloudConnection(const QString& name);
    // The driver options of every cloud connection: the TLS files of the settings.
    static QString cloudTlsOptions();
    // The driver options of every local connection: a server that does not answer fails the
    // open within LOCAL_CONNECT_TIMEOUT_S (the handshake included) and a statement after
    // LOCAL_IO_TIMEOUT_S without a byte, which leaves the longest backup or restore statement
    // its time.
    static constexpr int LOCAL_CONNECT_TIMEOUT_S = 5;
    static constexpr int LOCAL_IO_TIMEOUT_S = 600;
    static QString localConnectOptions();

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
    // Takes back a case addFiche has just stored (an import whose record stayed on the
    // device): deletes its row while it is still a new case never sent, in one transaction.
    // True when exactly that row went; false leaves the table as it was.
    bool undoAddFiche(uint idFiche);
    // All 38 columns of one case.
    QSqlQuery getFichelocal(uint idFiche);
    // One page of list rows: idFiche, avancement, nom, idCloudFiche, date_creation, prenom,
    // nom_societe1, nom_societe2, send, idCloudUser2, idCloudSociete, dateDeliver, date_modif,
    // version, isIntensityLambdas; newest change first. A non-empty filter must match (LIKE
    // "%filter%") nom, prenom, date_creation, idFiche, nom_societe1 or nom_societe2.
    QSqlQuery selectFicheCoursFromUser(uint idUser, QString filter, uint idCloudUser,
                                       uint idCloudSociete, int page, int pageSize);
    // Reads, on a pool thread and its own connection, the row pages of every record that the
    // case list and its search read, so that the server holds them in memory: the first search
    // after a start then costs what the next ones do. The number of records read, -1 on error.
    QFuture<qint64> warmCaseList();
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
    // The same after emitting archiveFiche(idFiche) (only for an idFiche above 0), whose
    // receiver must have finished the case's archive copy when it returns (connect it
    // directly or blocking-queued).
    bool deleteLocalFicheWithIdcloud(uint idCloudFiche, uint idCloudUser, uint idFiche);
    // The archive copy of a record, asked for before the record is deleted: emits
    // archiveFiche(idFiche) and returns the file its receiver reported for that record with
    // archiveWritten, when that file exists and is not empty; an empty text otherwise (no
    // receiver, a failed copy, a copy of another record). The receiver must have finished when
    // the signal returns (connected directly or blocking-queued).
    QString requestArchive(uint idFiche);
    // The receiver's answer to archiveFiche(idFiche): the file it wrote, empty when it failed.
    void archiveWritten(uint idFiche, const QString& path);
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
    static qint32 textToMicroDegrees(const QString& degrees);
    // (end of section)

    // ---- Users (sql_tools_utilisateur.cpp) --------------------------------------------
    // The local table `utilisateur` and the users' rows of the cloud table. A user's mail
    // password lives in the credential store (entry CredentialStore::mailPasswordKey(id)),
    // never in the database: every write of the mail data leaves `mailMdp` NULL. Lists of
    // texts that miss entries read them as empty texts.

    // nom, prenom, date, idUtilisateur, telephone of every user, oldest first.
    QSqlQuery selectUserForLogin();
    // Every column of the user (executed, before its row).
    QSqlQuery selectUser(uint idUtilisateur);
    // nom, prenom, telephone of the cloud user; three empty texts without cloud, on failure
    // or when there is no such row.
    QStringList selectUserCloud(uint idUtilisateurCloud);
    // nom, prenom of the cloud user (two empty texts when there is no such row); an empty
    // list without cloud or when the statement fails.
    QStringList selectNomUsercloud(uint idUtilisateurCloud);
    // Number of local users (0 when the count fails).
    uint nbUser();
    // Creates the local user: [0] nom, [1] prenom, [2] title (`telephone`). The new id is
    // above every id the table's counter or the rows of `fiche` and `contact` ever carried,
    // so that a new user never inherits a deleted user's records, contacts or password.
    bool addUser(const QStringList& values, uint idSociete);
    // Deletes the user, his cases and (with a cloud id) his contacts, locally and on the
    // cloud; refused (false, nothing deleted) while the cloud is out of reach or a cloud
    // case names him as sender or taker.
    bool deleteUser(uint idUtilisateur, uint idUtilisateurCloud);
    // "title first-name surname" of the cloud user, parts joined by single blanks; "" without
    // cloud or on failure.
    QString getUserNameForPrinter(uint idUtilisateurCloud);
    // Registers the local user on the cloud under the company of the stored login and writes
    // the new cloud id into the local row; the new id, 0 on failure. idSocieteCloud takes no
    // part (the company always comes from the login).
    uint sendUserToCloud(uint idUtilisateur, uint idSocieteCloud);
    // values: [0] nom, [1] prenom, [2] title, [3] company cloud id, [4] local id (both
    // unused), [5] mail, [6] mailServer, [7] mailType. Updates the cloud row of this company's
    // user idUtilisateurCloud (no row for 0, which is still a success).
    bool synchroniseUserToCloud(QStringList values, QDateTime date, uint idUtilisateurCloud);
    // values: [0] nom, [1] prenom, [2] title.
    bool updateUserLocal(const QStringList& values, uint idUtilisateur);
    // Stores the password in the credential store (false, nothing stored, when the store
    // fails or does not answer in time: *secretStatus tells which), then mail, server and
    // type in the row.
    bool updateUtilisateurMailData(QString mail, QString password, QString server, int mailType,
                                   uint idUtilisateur,
                                   CredentialStore::Status* secretStatus = nullptr);
    // Clears the mail account in the row and removes the password entry; false when either
    // failed. *secretStatus (when given) tells whether the entry went (Ok) or why it stays.
    bool deleteUserMailDate(uint idUtilisateur, CredentialStore::Status* secretStatus = nullptr);
    bool updateUserTeintier(uint idUtilisateur, QString teintier);
    bool user_ChangeDefaultShade(uint idUtilisateur, uint shade);
    // The user's mail password: the credential store's entry; without one, the compressed
    // value an earlier installation left in `mailMdp` (legacyMailMdp), which is then moved
    // into the store and cleared from the row. Empty when there is none.
    QString userMailPassword(uint idUtilisateur, const QByteArray& legacyMailMdp);
    // The password held in a legacy `mailMdp` value (qCompress of the UTF-8 bytes, read up
    // to the first zero byte); nothing when the value cannot be decoded.
    static std::optional<QString> decodeLegacyMailPassword(const QByteArray& legacyMailMdp);
    // The store of the mail passwords: the system's unless one was set (not owned).
    void setCredentialStore(CredentialStore* store) { m_credentialStore = store; }
    CredentialStore* credentialStore() const;

private:
    CredentialStore* m_credentialStore = nullptr;

public:
    // (end of section)

    // ---- Contacts and lab look-ups (sql_tools_contact.cpp) ----------------------------
    // A user's favourite laboratories (local table `contact`): a cloud contact copies a
    // laboratory's cloud row and carries its cloud id; a hand-entered one has cloud id 0.
    // Queries are handed back as executed; a failed statement gives a query without rows.
    // Hand-entered values travel as seven texts: name, name complement, postal code, city,
    // telephone, mail, address (missing entries read as empty texts).

    // The user's contacts, newest `contactDateLastUse` first (before the first row).
    QSqlQuery getContacts(uint idUser);
    // The contacts of any user for that laboratory (before the first row).
    QSqlQuery getContact(uint contactIdCloud);
    // Same selection, moved to its first row.
    QSqlQuery getContactWithIdCloud(uint contactIdCloud);
    // The contact with that id, moved to its first row.
    QSqlQuery getContactWithIdContact(uint idContact);
    // `contactName`, empty when there is no such row or the statement fails.
    QString getContactNameWithIdContact(uint idContact);
    // The first local contact's name for that laboratory, else the laboratory's cloud name.
    QString getContactNameWithIdCloud(uint contactIdCloud);
    QString getContactNameWithIdCloudonCloud(uint idSocieteCloud);
    // Copies a cloud laboratory into the user's contacts, replacing the user's row for it.
    // False, with nothing changed, when the cloud or the laboratory cannot be read.
    bool addContactCloud(uint idUser, uint idSocieteCloud);
    // Refreshes one cloud contact of the user from the cloud (true for cloud id 0).
    bool updateContact(uint idUser, uint contactIdCloud);
    // Refreshes every cloud contact of the user over one cloud connection; stops at the
    // first failure.
    bool updateAllContacts(uint idUser);
    bool addContactManuel(uint idUser, QStringList contact);
    // Edits a hand-entered contact and renames the target of the cases that point at it.
    bool updateContactManuel(uint idContact, QStringList contact);
    // True = refused (a case of the user targets the laboratory, or the check failed),
    // false = deleted (or the delete failed, which is logged).
    bool deleteContactCloud(uint idContact, uint idUser, uint idSocieteCloud);
    // 1 refused (in use, or the check failed), 0 deleted, -1 the delete failed.
    int deleteContact(uint idContact, uint idUser);

    // Look-ups of partner companies (sql_tools_lookup.cpp). Every cloud look-up closes the
    // cloud connection before it returns; without it the result is empty.

    // The cloud company's `nom`, `idSocieteCloud`, also written as the target of case
    // `idFiche` (empty values when the company is missing); before the first row.
    QSqlQuery getColInfo(uint idSocieteCloud, uint idFiche);
    // Company information box, one row (before it): hand-entered contact (9 positions, 5
    // and 7 empty), cloud laboratory (8), cloud practice with its user (9).
    QSqlQuery getColInfoOffline(uint idContact);
    QSqlQuery getColInfoExtended(uint idSocieteCloud);
    QSqlQuery getColInfoExtendedProt(uint idSocieteCloud, uint idUtilisateurCloud);
    // Every column of the cloud company.
    SqlColumnMap getSocieteInformation(uint idSocieteCloud);
    // The query's rows from its current position on, column by column.
    static SqlColumnMap formatting(QSqlQuery& query);
    // The laboratory logins a practice works with: the plain logins of its collaboration
    // rows, then the company logins matching each "%" pattern, in order, duplicates kept.
    QStringList getCollaboratorList(QString login);
    // The laboratory (cloud id, cloud name) of the sender's newest case sent to a cloud
    // laboratory, when that company is still a laboratory on the cloud; (0, "") otherwise.
    QPair<uint, QString> findLastCollaborateur(uint idCloudSociete, uint idCloudUser);
    // Directory: laboratories strictly inside the rectangle (degrees), at most 100, best
    // `rank` first; a non-empty collaborator list restricts them to those logins.
    SqlColumnMap market_getSocieteInBounds(float swLat, float swLon, float neLat, float neLon,
                                           QStringList collaborators);
    // Directory: laboratories whose name or cloud id contains the text (LIKE semantics).
    SqlColumnMap findListSocieteCloud(QString text, QStringList collaborators);
    // Degrees -> micro-degrees as stored in `lat`/`lon`: widened, scaled, truncated toward
    // zero; clamped to the 32-bit range (a non-finite value gives 0).
    static qint32 microDegrees(float degrees);
    // (end of section)

    // ---- Order states (sql_tools_avancement.cpp) --------------------------------------
    // Every statement that changes a shared cloud row carries the condition that this
    // company (found by its login) is the order's sender or its laboratory, and the result
    // says whether the row really changed: a refused or lost change is a failure.

    // A laboratory user takes an order: ids[1] the cloud id, ids[2] the taker's cloud user id
    // (ids[0], the local case id, is not read). The cloud row takes the taker only while it is
    // untaken and addressed to this company; the laboratory's local copy takes it too, unless
    // the cloud answered that the order was not ours to take (another user won). True only
    // when both rows took the taker.
    bool associateuser2ToFiche(const uint* ids);
    // Hands an untaken order addressed to this company back to its sender, with the reason in
    // `note_realisation`; `commandes` goes to -1 only when the order was handed back.
    // `idCloudUser2` is the taker the order must have: only 0 (nobody) is accepted.
    bool rejectCloudOrder(uint idCloudFiche, uint idCloudUser2, QString noteRealisation);
    // Order-state jobs on the private connections of the case; ids = {cloud id, local id}.
    // The laboratory ships: the cloud row goes to 2 with the shipping date, `commandes` to 2,
    // the laboratory's local copy is deleted. True when the cloud row was updated.
    bool update_fiche_to_avancement_2(QVector<uint> ids, QDateTime dateDeliver);
    // The sender closes: the cloud row, its nine picture objects and the local record are
    // deleted, `commandes` goes to 3. True when the cloud row was deleted.
    bool update_fiche_to_avancement_3(QVector<uint> ids);
    // Takes a case off the cloud for the user who sent or took it: the row and its six
    // picture objects. True when the statement ran (also when no row matched).
    bool deleteCloudFiche(uint idCloudFiche, uint idCloudUser);
public slots:
    // A case left by mail or on paper: the local record goes to 4. Refused (false) for a case
    // that carries a cloud id.
    bool update_fiche_to_avancement_4(QVector<uint> ficheInt);

public:
    // (end of section)

    // ---- Sending an order (sql_tools_send.cpp) ----------------------------------------
    // A practice sends a case to a cloud laboratory in one pool job, on the private
    // connections "cloudtmp"/"localtmp" + idFiche: cloud row, the six picture objects,
    // addressing, `commandes` row, local record to state 1, then the laboratory's notice.
    //   ints:  [1] exigence, [2] exigenceTrans, [3] idCloudUser1 (sender), [4] idCloudSociete
    //          (sender), [5] idCloudSociete2 (target laboratory), [6] id_dent, [7] idFiche,
    //          [8] sexe_age ([0] not read)
    //   dates: [0] date_creation, [1] dateDeliver
    //   bytes: [0] photo_dent "_pd", [1] carte_dent "_cd", [2..5] context photos "_ct1".."_ct4"
    //          (all as stored locally; empty ones are stored empty), [6] typeCommande,
    //          [7] listeDents, [8] matrice_calibration, [9] typeContour
    //   texts: [0] nom, [1] prenom, [2] nom_societe1, [3] nom_societe2, [4] note_commande,
    //          [6] TypeMoignon, [7] couleurMoignon, [8] the laboratory's order number,
    //          [9] "sendMail" (notice wanted), [10] "isIntensityLambdas" (newer format),
    //          [11] practitioner, [12] "sendCommandByMail" (order details in the notice),
    //          [13] comment ([5] not read)
    // Emits ficheloadingStart(idFiche) and sendUnselectFiche() first, and last, on every path
    // and after the private connections are removed, ficheloadingStop(idFiche, target, 1 when
    // the local record reached state 1, else 0). Either the order is complete (addressed,
    // recorded, local record at 1) or the cloud row and its objects are taken off again and
    // the record stays at 0; the only leftover is a row whose new id could not be read, which
    // has no target and goes with the sender's next synchronisation. Always returns 0.
    uint update_fiche_to_avancement_1(QVector<int> ints, QVector<QDateTime> dates,
                                      QVector<QByteArray> bytes, QVector<QString> texts);
    // Local record: idCloudUser1 and idCloudSociete of the sender, before a send.
    bool updateFicheCloudInfo(uint idFiche, uint idCloudUser, uint idCloudSociete);
    // The laboratory's notification address (cloud `societe.mail`): empty when the company
    // has none or does not exist, "error" when the cloud cannot be read.
    QString getSocieteMailAddress(uint idSocieteCloud);

    // Parts of the send, also for tests:
    // "numBonCommande:" + number, then ";shadeComment:" + comment when there is one.
    static QString orderReference(const QString& orderNumber, const QString& comment);
    // The notice for the laboratory, from the send's four vectors: subject (with today's
    // date) and HTML body from the template, every value escaped.
    static QString newFicheMailSubject();
    static QString newFicheMailBody(const QVector<int>& ints, const QVector<QDateTime>& dates,
                                    const QVector<QByteArray>& bytes,
                                    const QVector<QString>& texts);
    // The template with its "#MARKER#" markers, and the one-pass replacement: each marker of
    // `values` is replaced by its value, HTML-escaped; other text (a value included) is never
    // searched again.
    static QString newFicheMailTemplate();
    static QString fillMailTemplate(const QString& templ, const QMap<QString, QString>& values);
    // (end of section)

    // ---- Synchronisation (sql_tools_synchro.cpp) --------------------------------------
    // Case records against the cloud, in two steps that the case window runs one after the
    // other on the thread pool: the plan, then each of its entries and copies. Every
    // statement that changes a shared cloud row carries the condition that this company
    // (found by its login) is the order's sender or its laboratory.

    // The plan. ids: [0] the company's cloud id, [1] the user's cloud id ([2] not read).
    //  ficheToUpdate: [cloud id, 0] a new order to download, or [cloud id, state] when the
    //    cloud shows a state ahead of the local copy;
    //  ficheReturned: local orders the laboratory handed back, or whose cloud row is gone;
    //  cloudFicheNotOnLocal: cloud records of the user that have no local row;
    //  cloudFicheBehindLocal: orders at 1 on the cloud and 2 locally.
    // The lists are only appended to; they come back empty when the cloud cannot be reached
    // or a selection fails (nothing is applied then), and always for a company or user id 0.
    // Before planning, the company's rows left without laboratory (a send that stopped
    // half-way) are removed with their pictures, once older than orphanSafetySeconds().
    // Returns the number of records left aside because a newer major version wrote them.
    uint getNumberOfFicheToUpdate(const uint* ids, QList<QList<uint>>* ficheToUpdate,
                                  QList<uint>* ficheReturned, QList<uint>* cloudFicheNotOnLocal,
                                  QList<uint>* cloudFicheBehindLocal);
    // Local `note_realisation` of the case idFiche (the laboratory's reason for a rejection).
    bool ecrireNoteRealisation(uint idFiche, QString note);
    // One plan entry: entry[3] the cloud id, entry[4] the planned state ([0..2] not read).
    //  0: downloads the order addressed to this company with its pictures into a new local
    //     copy (send 1) and marks the cloud row fetched; nothing is stored when the camera
    //     picture or the spectral planes are missing;
    //  2: a local order at 1 takes the shipment (state 2, taker, delivery date, send 1);
    //  3: a local order at 2 is closed: cloud row, then its nine objects, `commandes` to 0,
    //     local state 3.
    // Any other state, or a local row not at the state required, changes nothing. Returns 0.
    uint getFicheToUpdate(const uint* entry);
    // Copies the cloud record into a new local row of idUser (local id); a record the
    // laboratory handed back (cloud state 0) becomes an unsent case and leaves the cloud.
    // A local row of that cloud id, whatever its send, is never doubled: it takes over a
    // shipment (cloud 2, local 1) or a return (cloud 0, local 1: an unsent case with the
    // laboratory's reason, the cloud record gone) and is otherwise left as it is. False when
    // nothing was stored or the local rows could not be read.
    bool saveCloudFicheOnLocal(uint idFicheCloud, uint idUser);
    // The local rows of that cloud id the user sent or took: idFiche, nom_societe2, nom,
    // prenom, idCloudFiche, idUser, avancement, note_realisation (executed, before the first
    // row; read it on the calling thread's connection, see run()). No row for user 0.
    QSqlQuery getInfoLocalFicheDeletedFromCloud(uint idFicheCloud, uint idCloudUser);
    // A local order whose cloud row went back or away: the laboratory's own copy taken by
    // this user is deleted, any other becomes an unsent case again. False for cloud id 0 or
    // when a statement failed.
    bool restoreLocalFicheDeletedFromCloud(uint idCloudFiche, uint idCloudUser);
    // The local copies of an order received by the company that nobody had taken when it was
    // fetched (send 1, no taker), by idFiche; empty when there is none or the read failed.
    QList<uint> getLocalIncomingCopies(uint idCloudFiche, uint idCloudSociete);
    // Deletes that one untaken copy, only while it still is one; true when it went.
    bool deleteLocalIncomingCopy(uint idFiche, uint idCloudFiche, uint idCloudSociete);
    // "Cloud/orphanSafetyMinutes" (default 10), in seconds: a row without laboratory younger
    // than this may be a send in progress on another computer of the company.
    static int orphanSafetySeconds();
    // A downloaded picture that cannot be used: empty (the store answered with an error or
    // nothing) or holding the text "error".
    static bool isMissingPicture(const QByteArray& data);
    // (end of section)

    // ---- Record export files (sql_tools_export.cpp) -----------------------------------
    // One record per line, 38 fields in the column order of the local `fiche`, each the
    // server's AES_ENCRYPT of the column's text form (texts CONVERT ... USING utf8mb4, blobs
    // USING latin1, i.e. unchanged) with the export-file key; the server's default text layout
    // (TAB, LINE FEED, backslash escapes, NULL as "\N"). The server writes and reads these
    // files only in its exchange folder (its secure_file_priv); the program copies them from
    // and to the folder the user chose. No path, name or key enters SQL text: values reach the
    // statements as session variables set by one prepared statement.

    // "Export/fileKey": the key of every record file and backup, five characters. Its default
    // is the key the existing files were written with. Never logged.
    static QString exportFileKey();
    // Replaces every occurrence of the export-file key in a text meant for the log.
    static QString maskExportKey(QString text);
    // Runs a statement that may carry the export key; a failure is logged with the key masked.
    static bool execKeyed(QSqlQuery& query, const QString& sql = QString());
    static QString keyMaskedError(const QSqlQuery& query);
    // A text made safe for a file name: NFD, then only the ASCII letters and the white space
    // that is not a control character kept; `fallback` when nothing is left.
    static QString exportFileLabel(const QString& label, const QString& fallback);
    // The folder in which the local server writes and reads files (its secure_file_priv);
    // empty when the server may not.
    QString exchangeFolder();
    // A file of the exchange folder as the quoted literal INTO OUTFILE / LOAD DATA INFILE take.
    // Empty when the path cannot be written as one (control characters).
    QString exchangeFileLiteral(const QString& path);
    // SET @name = ?, ... as one prepared statement on the calling thread's "local" connection;
    // names are plain identifiers. Logged with the key masked on failure.
    bool setSessionVariables(const QList<QPair<QString, QVariant>>& values);
    // The 38 encrypted fields of a record line, comma-separated, for a SELECT on `fiche`.
    // `replaced` gives, by position, an SQL expression written in place of the column (program
    // constants and @variables only).
    static QString recordFileFields(const QMap<int, QString>& replaced = {});

    // Exports the user's record into `folder` (created) as "<label> <id> yyyy.MM.dd h-mm
    // .file-user-TOVIK". mode = the record's avancement: not 0 marks it as arrived by file
    // (idCloudFiche 4294967294, send 2); 0 leaves out its target laboratory. False when no
    // record was written; an existing file is refused with a message box.
    bool saveficheUser(QString folder, uint idUser, uint idFiche, int mode, QString label);
    // Imports the file's one record as a new record of the user, in progress state 0. The whole
    // file is checked before anything is stored: exactly one line, every field decrypting to a
    // value of its column, the measurement, contour, calibration, photos and lists decoding,
    // the major version not above the running one. A refused file stores nothing (a damaged
    // record is also reported to the cloud log; with showMessages, a box says why).
    bool loadficheUser(uint idCloudSociete, uint idUser, uint idCloudUser, QString nomSociete,
                       QString path, bool showMessages);
    // A laboratory's copy of a received order: the record idFiche when its idCloudFiche is
    // idCloudFiche, with no target laboratory and the given patient names. Pool job, no box.
    bool saveFicheExport(QString path, uint idFiche, uint idCloudFiche, QString nom,
                         QString prenom);
    // (end of section)

    // ---- Measurements for the shade comparator (sql_tools_comparator.cpp) -------------
    // Both run on the interface thread, on the connection "local". The record must come from
    // the comparator's initFile (planes, maps and analysis object allocated).

    // Fills the record from the local case: false for id -1, a missing row, an old-format
    // case, or blobs that do not decompress to their full sizes. The guides become the
    // record's own, with its alpha matrix applied.
    bool loadFileDataComparator(uint idFiche, Tovik_Globals::FileData& data,
                                QVector<shade_guide> guides);
    // The same for a record export file, loaded through the exchange folder into a temporary
    // local row that is deleted again whatever the result (sql_tools_export.cpp).
    bool loadFileDataComparatorImport(QString path, Tovik_Globals::FileData& data,
                                      QVector<shade_guide> guides);

    // ---- Backups and restores (sql_tools_backup.cpp) ----------------------------------
    // Copies of the records that exist only on this machine, of the users' archive PDFs and of
    // the contact lists, in the record file layout above with the same key. Every operation
    // but copyRecursively is a pool job of the settings dialog on the connection "local".

    // Copies a folder, or one file, onto `destination`. A file already there is kept (true,
    // nothing written); symbolic links are never followed: a link inside a folder is left
    // out, a link as source or destination folder is refused. False at the first entry that
    // fails.
    static bool copyRecursively(const QString& source, const QString& destination);
    // Every record file of a backup gets its checksum file beside it ("<file>.sha256", as
    // sha256sum writes it), which the restore checks.
    // "<folder>SavesUnit/<first name surname> yyyy.MM.dd h-mm/": "save.user-TOVIK" with the
    // user's records never sent through the cloud in state 0 or 4, and "old/" with a copy of
    // "<folder>Archives/<the user's idCloud>". The success of the record file.
    bool saveDBUser(QString folder, uint idUser, QString nom, QString prenom);
    // "<folder>Saves/Complete/yyyy.MM.dd h-mm/" with one folder "<surname first name>" per
    // user: "<label>.user-TOVIK" (records in preparation never sent through the cloud) and
    // "old/". True, and the dated folder opened in the file browser, when every user's file
    // was written.
    bool saveDB(QString folder);
    // Loads a per-user or full backup as records of the user (new ids, no target laboratory).
    // The whole file is checked first (its checksum file when there is one, every line with all
    // its fields decrypting to values of their columns, every blob decoding, the contour and
    // calibration lengths): a damaged file stores nothing. Then, in one transaction, the lines
    // not of a newer major version and whose measurement passes the spectral test are stored
    // and the damaged records already in the table deleted (each dropped or deleted record
    // logged and reported to the cloud); then the folder "old" beside the file is copied into
    // the user's archive folder. -1 when nothing was restored (a critical box, shown on the
    // interface thread); otherwise the number of records left out for their version.
    int restoreDBUser(QString path, uint idUser, uint idCloudUser, uint idCloudSociete);
    // "<folder>Contacts/<first name surname> yyyy.MM.dd h-mm_save.contacts-TOVIK" with the
    // user's contacts (without their name complement).
    bool saveContactsUser(QString folder, uint idUser, QString nom, QString prenom);
    // 0 loaded, -1 failure, -2 refused: the user already has contacts (never merged). The whole
    // file is checked first (its layout, every field of every line decrypting to a value of its
    // column): a file that is no contact backup of this key stores nothing and is told as
    // damaged in a critical box; then every contact is stored in one transaction.
    int restoreContactsUser(QString path, uint idUser);
    // (end of section)

    // ---- Cloud catalogues and logs (sql_tools_catalogue.cpp) --------------------------
    // What the service publishes for every installation and what each one reports back.
    // Reads give an empty result without cloud or on failure; writes tell nobody.

    struct CloudNotification
    {
        int idNotification = 0;
        QString type;           // "webinar", "update", anything else is information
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
    // One row of the cloud's notification and changelog tables, by column name; a missing or
    // unreadable column reads as empty (dates as invalid, numbers as 0).
    static CloudNotification notificationOfRow(const QSqlRecord& row);
    static CloudChangelogEntry changelogEntryOfRow(const QSqlRecord& row);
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
    SqlColumnMap getSoftwareUpdateInfo();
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
    // The software version a company's installation reported (column version of its cloud row);
    // *found false when the row is missing or the cloud cannot be reached.
    float getSocieteVersionCloud(uint idSocieteCloud, bool* found);
    // The software version of a company's cloud row: found only for a finite number.
    static float versionOfRow(const QVariant& value, bool* found);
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

    // The recovery's local row of a cloud record already there (rec the whole cloud row).
    bool updateHeldCopy(const QSqlRecord& rec, uint localState);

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
    // What the receivers of archiveFiche reported, by record (requestArchive may run on a pool
    // thread while the receiver writes on the interface thread).
    QMutex m_archivesMutex;
    QHash<uint, QString> m_archives;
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
