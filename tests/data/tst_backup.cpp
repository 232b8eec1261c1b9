/*
 * Checks saving and restoring of records and contacts by running SQL_tools against a live database
 * and then reading both the files and the tables. A test seeds rows through the fixture `fx`, runs
 * the save or restore through job(), then compares return codes, folder contents, log lines and
 * notices with what it seeded. Damage tests rewrite a sound backup in memory, expect a refusal
 * that leaves the tables as they were, then restore the sound bytes. init() rebuilds `sql`, the
 * export key and the tables before a test, and cleanup() checks that nothing was left behind, so
 * tests do not depend on their order.
 */
#include <credentialstore.h>
#include <dbfixture.h>
#include <fichefixture.h>
#include <noticerecorder.h>
#include <sql_tools.h>

#include "recordfiles.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>

// Backups and restores against the program's own database server: the folder layouts, the
// records a backup takes, a restore "into another installation" (the table emptied, another
// user, company and archive folder), the newer-version and damaged-record purges, the refused
// load, the contacts, and the folder copy.
class TestBackup : public QObject
{
    Q_OBJECT
public slots:
    // Called by QDesktopServices on this object by name, once initTestCase() has registered it, so
    // it must stay a slot taking one QUrl. The full-backup tests read the list to learn whether
    // the finished folder was opened.
    void openUrl(const QUrl& url) { opened << url; }

private slots:
    // QtTest finds these four by name: the two "TestCase" ones run once around the whole class,
    // init() and cleanup() around a test function and, for data-driven tests, around each of its
    // rows.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void copyRecursively();
    void userBackupThenRestore();
    void fullBackupThenRestore();
    void fullBackupWithTwinLabels();
    void newerVersionsRefused();
    void damagedRecordsPurged();
    void loadFailure_data();
    void loadFailure();
    void damagedBackupStoresNothing_data();
    void damagedBackupStoresNothing();
    void todayFormatRestores();
    void contacts();
    void junkContactFilesStoreNothing_data();
    void junkContactFilesStoreNothing();
    void todayContactFormatRestores();

private:
    // Runs `f` as a pool job, as the settings dialog does, serving events meanwhile.
    template <typename F>
    auto job(F f) -> decltype(f())
    {
        // The callables passed in capture locals of the test by reference. That works because this
        // function does not return before the future has finished.
        auto future = sql->run(f);
        // Waiting without serving events would hold back whatever the job posts to this thread,
        // and the notices and opened folders that the tests count are looked at here.
        while (!future.isFinished()) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        // One more pass, for events the job posted between the last pass of the loop and its end.
        QCoreApplication::processEvents();
        return future.result();
    }
    // Gives the id the server chose for the new user. Callers check it with QVERIFY, zero meaning
    // that the insertion failed.
    uint addUser(const QString& nom, const QString& prenom, uint idCloud);
    // The contacts of `user`, every column a backup keeps, compared with `expected` (by name).
    void compareContacts(uint user, QList<QVariantMap> expected);
    // Inserts the seed as a row and gives its new idFiche, which callers treat as a failure when
    // zero.
    uint addCard(FicheSeed card) { return fx->insertLocal("fiche", card.localRow()); }
    // Empties and recreates a folder under the fixture's home. The path returned ends with "/", so
    // callers append names to it directly.
    QString freshFolder(const QString& name);
    static QStringList entries(const QString& folder);
    static void writeFile(const QString& path, const QByteArray& bytes);
    static QString documents();
    // The only sub-folder of `folder`, empty when there is not exactly one.
    static QString onlyFolder(const QString& folder);
    // The condition is pasted into the SQL text as it stands; the default "1" is true for all
    // rows. Ids come in ascending order, so two results can be compared as lists. A query that
    // fails gives an empty list.
    QList<uint> ids(const QString& where = "1");
    // Every row of the table, as one checksum of the server's.
    QString tableState()
    {
        // CHECKSUM TABLE answers with the table's name in column 0 and the checksum in column 1.
        // Compared before and after a refused restore, it shows a changed value in a row that
        // ids() alone would miss.
        QSqlQuery q(fx->local());
        return q.exec("CHECKSUM TABLE fiche") && q.next() ? q.value(1).toString() : QString("unreadable");
    }

    // Declared before `sql`, so it is destroyed after it; cleanupTestCase() resets the two in that
    // same order.
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
    // Shared by the SQL_tools of all tests: init() hands over its address, and cleanup() destroys
    // the SQL_tools while the store is still alive.
    MemoryCredentialStore store;
    // The folder the server writes its export files in, asked from SQL_tools in init().
    // loadFailure() builds its files there, and cleanup() requires it to be empty.
    QString exchange;
    QList<QUrl> opened;
};

namespace {

// Identity of the installation restored into. The values differ from those card() gives (user 1,
// cloud user 101, company 501), so a restore that kept the numbers of the file would show up in
// the comparison.
constexpr uint kCompany = 777, kUser = 9, kCloudUser = 909;
// The export key used by most tests. init() writes it to the settings, and userBackupThenRestore()
// checks that it appears in no captured log line.
const QString kKey = QStringLiteral("Qb7#w");
// Matches the date part of folder and file names, such as "2024.05.02 9-07": the hour may have one
// digit, the minutes have two. Not anchored, so callers add their own "^" or "$".
const QString kDated = QStringLiteral("\\d{4}\\.\\d\\d\\.\\d\\d \\d{1,2}-\\d\\d");
// The two texts are compared with the notice character for character, so a change of wording in
// the program has to be made here too.
const QString kDamaged = QStringLiteral("Le fichier est incomplet ou endommagé : aucune fiche n'a été restaurée.");
const QString kDamagedContacts =
    QStringLiteral("Le fichier est incomplet ou endommagé : aucun contact n'a été restauré.");

// The contacts of fixtures/today/contacts_save.contacts-TOVIK, as they were in the table of the
// program that wrote it with the default export key (user 1): a cloud laboratory whose texts
// hold what the layout escapes, and a hand-entered one without date.
QList<QVariantMap> todayContacts()
{
    // IdUser counts only when the rows are inserted: compareContacts() selects by its own `user`
    // argument and does not look at this value. The NUL is appended as a QChar because a plain
    // string literal converted to QString would end at it.
    return {{{"IdUser", 1},
             {"contactIdCloud", 321},
             {"contactName", "Labo l'Étoile 🦷"},
             {"contactCplName", "complément"},
             {"contactZip", "75011"},
             {"contactCity", "Paris\tEst"},
             {"contactPhone", "+33 1 23"},
             {"email", "labo@example.org"},
             {"contactDateLastUse", QDateTime(QDate(2024, 5, 2), QTime(14, 30, 5))},
             {"adresse", "1 rue\nde la Paix \\ bis, NUL:" + QString(QChar(0)) + " fin"}},
            {{"IdUser", 1},
             {"contactIdCloud", 0},
             {"contactName", "Manuel « Nord »"},
             {"contactCplName", ""},
             {"contactZip", "59000"},
             {"contactCity", "Lille"},
             {"contactPhone", ""},
             {"email", ""},
             {"contactDateLastUse", QVariant()},
             {"adresse", ""}}};
}

} // namespace

void TestBackup::initTestCase()
{
    // A failed check here makes QtTest skip the tests of the class, so they can use `fx` without
    // testing it again.
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    // The seeded names hold emoji, which take four bytes in UTF-8; a connection in the server's
    // three-byte character set could not carry them.
    QVERIFY(fx->execLocal("SET NAMES utf8mb4"));
    // Opening a local folder now ends in openUrl() instead of starting a file manager on the test
    // machine.
    QDesktopServices::setUrlHandler("file", this, "openUrl");
}

void TestBackup::init()
{
    // Rows left by an earlier test would falsify the counts, several of which are taken over the
    // whole table.
    fx->clearLocal({"fiche", "utilisateur", "contact"});
    // The cloud database is optional here. Tests that read its log table ask for it themselves
    // with DB_REQUIRE_CLOUD.
    if (fx->cloudOk())
        fx->clearCloud({"log"});
    // Written again before each test because the two tests of the "today" format replace it and
    // put it back on their last line, which a failed check would skip.
    DbFixture::setSetting("Export/fileKey", kKey);
    sql = std::make_unique<SQL_tools>();
    sql->setCredentialStore(&store);
    sql->changeId(DbFixture::cloudLogin());
    sql->changePwd(DbFixture::cloudPassword());
    // newerVersionsRefused() depends on this number: with the program at 1.201, records of 1.5 and
    // 1.99999 are expected to be taken and those of 2.1 refused.
    sql->updateVersion(1.201f);
    exchange = sql->exchangeFolder();
    QVERIFY(!exchange.isEmpty());
    // Restored archives land here and existing files are not overwritten, so a file left by an
    // earlier test would be read back in place of the restored one.
    QDir(documents() + "/Archives").removeRecursively();
    opened.clear();
}

void TestBackup::cleanup()
{
    // Nothing left in the server's exchange folder, nor the key in the session.
    QCOMPARE(QDir(exchange).entryList(QDir::Files | QDir::Hidden), QStringList());
    // A user variable belongs to one connection, hence the query on the connection of `sql` rather
    // than on the fixture's. A variable that was never set reads as NULL too, so tests without an
    // export pass as well.
    QSqlQuery q(sql->localDb());
    QVERIFY(q.exec("SELECT @k IS NULL"));
    QVERIFY(q.next());
    QVERIFY(q.value(0).toBool());
    QVERIFY(!sql->isCloudOpen());
    // Last, because the checks above still need the object. When one of them fails, init()
    // replaces the object anyway.
    sql.reset();
}

void TestBackup::cleanupTestCase()
{
    // The handler points to this object, so it is withdrawn before the object goes away.
    QDesktopServices::unsetUrlHandler("file");
    sql.reset();
    fx.reset();
}

uint TestBackup::addUser(const QString& nom, const QString& prenom, uint idCloud)
{
    return fx->insertLocal("utilisateur", {{"nom", nom}, {"prenom", prenom}, {"idCloud", idCloud}});
}

void TestBackup::compareContacts(uint user, QList<QVariantMap> expected)
{
    // `expected` is a copy, sorted here to follow the query's ORDER BY. Names used with this
    // helper must sort alike by QString and by the server, as "Labo…" and "Manuel…" do.
    std::sort(expected.begin(), expected.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a["contactName"].toString() < b["contactName"].toString();
    });
    QSqlQuery q(fx->local());
    q.prepare("SELECT contactIdCloud, contactName, contactCplName, contactZip, contactCity, contactPhone, email,"
              " contactDateLastUse, adresse FROM contact WHERE IdUser = ? ORDER BY contactName");
    q.addBindValue(user);
    QVERIFY(q.exec());
    for (const QVariantMap& e : expected) {
        // A failed check in a helper leaves the helper only: the test is marked as failed but its
        // next lines still run.
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toUInt(), e["contactIdCloud"].toUInt());
        QCOMPARE(q.value(1).toString(), e["contactName"].toString());
        QCOMPARE(q.value(2).toString(), QString()); // the name complement is not in the file
        QCOMPARE(q.value(3).toString(), e["contactZip"].toString());
        QCOMPARE(q.value(4).toString(), e["contactCity"].toString());
        QCOMPARE(q.value(5).toString(), e["contactPhone"].toString());
        QCOMPARE(q.value(6).toString(), e["email"].toString());
        // Null is compared apart from the date, because toDateTime() turns both a null and an
        // unreadable value into the same invalid date.
        QCOMPARE(q.value(7).isNull(), e["contactDateLastUse"].isNull());
        QCOMPARE(q.value(7).toDateTime(), e["contactDateLastUse"].toDateTime());
        QCOMPARE(q.value(8).toString(), e["adresse"].toString());
    }
    // The loop proves that the expected contacts are there; this one proves that there are no
    // others, so a contact restored twice fails.
    QVERIFY(!q.next());
}

QString TestBackup::freshFolder(const QString& name)
{
    const QString folder = fx->home().path() + "/" + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder + "/";
}

QStringList TestBackup::entries(const QString& folder)
{
    // Hidden and system entries are listed too, so a leftover temporary file or a dangling link
    // fails the comparison. Sorting by name lets callers compare with a fixed list. A folder that
    // does not exist gives an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void TestBackup::writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates the missing parents, so a test can lay out a whole tree with writeFile() alone. An
    // existing file is truncated, and empty `bytes` leave an empty file, which the empty-backup
    // tests use.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString TestBackup::documents()
{
    // Where restores put the archives: tests look under "Archives/" followed by the cloud id of
    // the user restored to.
    return QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).first() + "/CHROMALYNE";
}

QString TestBackup::onlyFolder(const QString& folder)
{
    // Only folders are counted; files lying beside the dated folder do not change the answer.
    const QStringList dirs = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return dirs.size() == 1 ? QDir(folder).filePath(dirs.first()) : QString();
}

QList<uint> TestBackup::ids(const QString& where)
{
    QList<uint> out;
    QSqlQuery q(fx->local());
    if (q.exec("SELECT idFiche FROM fiche WHERE " + where + " ORDER BY idFiche"))
        while (q.next())
            out << q.value(0).toUInt();
    return out;
}

namespace {

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened reads as empty, just like an empty one.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A record of user 1 (cloud 101) that a backup must or must not take.
FicheSeed card(uint avancement, uint idCloudFiche, uint seed)
{
    // `avancement` and `idCloudFiche` decide whether a backup takes the record. The per-user
    // backup is expected to take (0, 0) and (4, 0) and to leave (1, 55), (0, 77) and (4, 78); the
    // full one takes (0, 0) alone.
    FicheSeed c;
    c.idUser = 1;
    c.idCloudUser1 = 101;
    c.idCloudSociete = 501;
    c.avancement = avancement;
    c.idCloudFiche = idCloudFiche;
    c.send = idCloudFiche ? 1 : 0;
    c.seed = seed;
    // The seed makes the name unique, which is how restored rows are found again. The quote, the
    // emoji and, in the note below, the line feed, tab and backslash are what a text layout or an
    // SQL literal could spoil.
    c.nom = QStringLiteral("O'Brien 😀 n°%1").arg(seed);
    c.note_commande = QStringLiteral("ligne 1\nligne 2\t\\ fin");
    // Restores are expected to clear this name and `idCloudSociete2`, while `idCloudUser2` must
    // come back as it is.
    c.nom_societe2 = QStringLiteral("Laboratoire Cible");
    c.idCloudSociete2 = 321;
    c.idCloudUser2 = 4;
    return c;
}

} // namespace

// ---- Folder copy -----------------------------------------------------------------------

void TestBackup::copyRecursively()
{
    const QString root = freshFolder("copie");
    // The source holds a plain file, a nested one, a hidden one and an empty folder, all to be
    // copied, then two links leading outside the tree, which must not be.
    writeFile(root + "src/a.pdf", "A");
    writeFile(root + "src/sub/b.pdf", "B");
    writeFile(root + "src/.hidden", "H");
    QDir().mkpath(root + "src/empty");
    writeFile(root + "outside/secret.pdf", "S");
    QVERIFY(QFile::link(root + "outside", root + "src/linkdir"));
    QVERIFY(QFile::link(root + "outside/secret.pdf", root + "src/link.pdf"));
    // Has the same name as a source file but other content, to tell whether the copy overwrites.
    writeFile(root + "dst/a.pdf", "kept");

    QVERIFY(SQL_tools::copyRecursively(root + "src", root + "dst"));
    // "linkdir" and "link.pdf" are absent from the list: links inside the source are neither
    // followed nor recreated, and the call still counts as a success.
    QCOMPARE(entries(root + "dst"), QStringList({".hidden", "a.pdf", "empty", "sub"}));
    QCOMPARE(readAll(root + "dst/a.pdf"), QByteArray("kept")); // never overwritten
    QCOMPARE(readAll(root + "dst/sub/b.pdf"), QByteArray("B"));
    QCOMPARE(readAll(root + "dst/.hidden"), QByteArray("H"));

    // A source folder that is a link is not followed, nor is a destination that is one.
    QVERIFY(!SQL_tools::copyRecursively(root + "src/linkdir", root + "dst2"));
    QVERIFY(!QFileInfo::exists(root + "dst2"));
    QVERIFY(QFile::link(root + "outside", root + "dstlink"));
    QVERIFY(!SQL_tools::copyRecursively(root + "src", root + "dstlink"));
    // Shows that the refused copy wrote nothing through "dstlink" before giving up.
    QCOMPARE(entries(root + "outside"), QStringList({"secret.pdf"}));

    // A missing source counts as copied onto an existing destination only.
    QVERIFY(SQL_tools::copyRecursively(root + "missing", root + "dst"));
    QVERIFY(!SQL_tools::copyRecursively(root + "missing", root + "nothing"));
    // One level is created, not every parent.
    QVERIFY(!SQL_tools::copyRecursively(root + "src", root + "no/such/parent"));
}

// ---- Per-user backup, restored into another installation ------------------------------

void TestBackup::userBackupThenRestore()
{
    // The test ends by counting rows in the cloud's log table.
    DB_REQUIRE_CLOUD(*fx);
    const uint user = addUser("Dadiro", "Hélène", 101);
    QVERIFY(user);
    QList<FicheSeed> kept{card(0, 0, 1), card(4, 0, 2)};
    // card() sets user 1, while the real id was chosen by the server on insertion.
    kept[0].idUser = kept[1].idUser = user;
    // A record without version must be saved as well. Its NULL is set by the UPDATE below, and the
    // restore is expected to store 0 in its place.
    FicheSeed noVersion = card(0, 0, 3);
    noVersion.idUser = user;
    QList<uint> keptIds{addCard(kept[0]), addCard(kept[1]), addCard(noVersion)};
    QVERIFY(fx->execLocal("UPDATE fiche SET version = NULL WHERE idFiche = ?", {keptIds[2]}));
    // Records the backup must leave out: the first three for their state or cloud id, the fourth,
    // which would qualify by both, for its owner.
    for (FicheSeed other : {card(1, 55, 4), card(0, 77, 5), card(4, 78, 6), card(0, 0, 7)}) {
        other.idUser = other.seed == 7 ? user + 1 : user; // the last one is another user's
        QVERIFY(addCard(other));
    }

    const QString chosen = freshFolder("choisi");
    // Archives are filed under the user's cloud id, here 101. The tree of 102 must not reach the
    // backup.
    writeFile(chosen + "Archives/101/Dadiro Helene/2024-05/commande 1.pdf", "%PDF-1");
    writeFile(chosen + "Archives/101/Dadiro Helene/2024-06/commande 2.pdf", "%PDF-2");
    writeFile(chosen + "Archives/102/Autre/x.pdf", "other user");

    // Started before the save so that it holds the lines of the save and of both restores, which
    // the last loop searches for the key.
    DbFixture::LogCapture log;
    QVERIFY(job([&]() { return sql->saveDBUser(chosen, user, "Dadiro", "Hélène"); }));
    QCOMPARE(log.count("Archive copy : true"), 1);
    QCOMPARE(entries(chosen + "SavesUnit").size(), 1);
    const QString backup = onlyFolder(chosen + "SavesUnit");
    // The label puts the first name first and loses its accents: "Hélène" "Dadiro" becomes "Helene
    // Dadiro", followed by the date.
    QVERIFY2(QRegularExpression("/Helene Dadiro " + kDated + "$").match(backup).hasMatch(), qPrintable(backup));
    QCOMPARE(entries(backup), QStringList({"old", "save.user-TOVIK", "save.user-TOVIK.sha256"}));
    // The checksum file as sha256sum writes it.
    QCOMPARE(readAll(backup + "/save.user-TOVIK.sha256"),
             QCryptographicHash::hash(readAll(backup + "/save.user-TOVIK"), QCryptographicHash::Sha256).toHex()
                 + "  save.user-TOVIK\n");
    QCOMPARE(entries(backup + "/old"), QStringList({"Dadiro Helene"}));
    QCOMPARE(entries(backup + "/old/Dadiro Helene"), QStringList({"2024-05", "2024-06"}));
    QVERIFY(!readAll(backup + "/save.user-TOVIK").contains("Dadiro"));

    // The same backup again in the same minute is refused: the file is never overwritten.
    const QByteArray first = readAll(backup + "/save.user-TOVIK");
    const bool again = job([&]() { return sql->saveDBUser(chosen, user, "Dadiro", "Hélène"); });
    // The folder name goes down to the minute. When the clock has passed to the next one between
    // the two saves, the second gets a folder of its own and there is no refusal to check.
    if (entries(chosen + "SavesUnit").size() == 1) {
        QVERIFY(!again);
        QCOMPARE(readAll(backup + "/save.user-TOVIK"), first);
    }

    // Another installation: an empty table, another user, company and documents folder.
    fx->clearLocal({"fiche"});
    // Without this, files already in place would be kept and the check of the restored archives
    // would prove nothing.
    QDir(documents() + "/Archives").removeRecursively();
    // The result counts the records refused for a newer version: 0 here, 2 in
    // newerVersionsRefused(), and -1 when the restore as a whole fails.
    QCOMPARE(job([&]() { return sql->restoreDBUser(backup + "/save.user-TOVIK", kUser, kCloudUser, kCompany); }), 0);
    const QList<uint> restored = ids();
    QCOMPARE(restored.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The row as it was seeded, with the columns a restore rewrites replaced: the owner's
        // three ids take the new installation's values and the recipient is cleared. The other
        // columns must come back unchanged.
        QVariantMap expected = (i < 2 ? kept[i] : noVersion).localRow();
        expected["idUser"] = kUser;
        expected["idCloudUser1"] = kCloudUser;
        expected["idCloudSociete"] = kCompany;
        expected["nom_societe2"] = "";
        expected["idCloudSociete2"] = 0;
        if (i == 2)
            expected["version"] = 0.0;
        // The file keeps the server's order of the selection: found by the patient's name.
        QSqlQuery q(fx->local());
        q.prepare("SELECT * FROM fiche WHERE nom = ?");
        q.addBindValue(expected["nom"]);
        QVERIFY(q.exec());
        QVERIFY(q.next());
        // mismatches() is joined into one string so that a failure prints what differs; equal rows
        // give an empty string.
        QCOMPARE(FicheFixture::mismatches(expected, q.record()).join(","), QString());
    }
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche WHERE version IS NULL").toInt(), 0);
    const QString archives = documents() + "/Archives/" + QString::number(kCloudUser);
    QCOMPARE(readAll(archives + "/Dadiro Helene/2024-05/commande 1.pdf"), QByteArray("%PDF-1"));
    QCOMPARE(readAll(archives + "/Dadiro Helene/2024-06/commande 2.pdf"), QByteArray("%PDF-2"));
    QCOMPARE(entries(archives), QStringList({"Dadiro Helene"}));
    QVERIFY(log.contains("does not exist "));
    QCOMPARE(log.count("Restore Archives from save : true"), 1);
    // A restore without damaged records sends no report to the cloud.
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM log").toInt(), 0);

    // Twice: loaded again under new ids; the archive files already there stay as they are.
    writeFile(archives + "/Dadiro Helene/2024-05/commande 1.pdf", "edited");
    QCOMPARE(job([&]() { return sql->restoreDBUser(backup + "/save.user-TOVIK", kUser, kCloudUser, kCompany); }), 0);
    QCOMPARE(ids().size(), 6);
    // Entry 3 is the first row of the second load. Its id lies above those of the first load, and
    // the lowest id is unchanged, so the earlier rows were neither replaced nor renumbered.
    QVERIFY(ids().first() == restored.first() && ids()[3] > restored.last());
    QCOMPARE(readAll(archives + "/Dadiro Helene/2024-05/commande 1.pdf"), QByteArray("edited"));

    for (const QString& line : log.lines())
        QVERIFY2(!line.contains(kKey), qPrintable(line));
}

// ---- Full backup -----------------------------------------------------------------------

void TestBackup::fullBackupThenRestore()
{
    DB_REQUIRE_CLOUD(*fx);
    const uint paul = addUser("Dadiro", "Paul", 201);
    const uint dado = addUser("Ziruzi", "Dado", 202);
    const uint empty = addUser("Vide", "Zoë", 203);
    QVERIFY(paul && dado && empty);
    // p0 and d0 must be saved. p4 is left out here although a per-user backup takes such a record,
    // and dc because it has a cloud id.
    FicheSeed p0 = card(0, 0, 11), p4 = card(4, 0, 12), d0 = card(0, 0, 13), dc = card(0, 9, 14);
    p0.idUser = p4.idUser = paul;
    d0.idUser = dc.idUser = dado;
    for (const FicheSeed& c : {p0, p4, d0, dc})
        QVERIFY(addCard(c));
    const QString chosen = freshFolder("complet");
    // Two shapes of archive: a sub-folder for user 201, a file directly under the folder for 202.
    // The third user has no archive at all.
    writeFile(chosen + "Archives/201/P/1.pdf", "paul");
    writeFile(chosen + "Archives/202/2.pdf", "dado");

    QVERIFY(job([&]() { return sql->saveDB(chosen); }));
    const QString dated = onlyFolder(chosen + "Saves/Complete");
    QVERIFY2(QRegularExpression("/" + kDated + "$").match(dated).hasMatch(), qPrintable(dated));
    // The folders here put the family name first, unlike those of the per-user backup, and lose
    // accents in the same way ("Zoë" gives "Zoe").
    QCOMPARE(entries(dated), QStringList({"Dadiro Paul", "Vide Zoe", "Ziruzi Dado"}));
    QCOMPARE(entries(dated + "/Dadiro Paul"),
             QStringList({"Dadiro Paul.user-TOVIK", "Dadiro Paul.user-TOVIK.sha256", "old"}));
    QCOMPARE(readAll(dated + "/Dadiro Paul/old/P/1.pdf"), QByteArray("paul"));
    QCOMPARE(readAll(dated + "/Ziruzi Dado/old/2.pdf"), QByteArray("dado"));
    QCOMPARE(entries(dated + "/Vide Zoe/old"), QStringList());
    // A user with no record to save gets an empty file, which todayFormatRestores() shows to be
    // restorable.
    QCOMPARE(readAll(dated + "/Vide Zoe/Vide Zoe.user-TOVIK"), QByteArray());
    // Opened once, and it is the dated folder rather than one of the users' folders.
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dated)});

    // Only the record in preparation of each user; the archive folder without sub-folder
    // goes to "old" of the user's archives.
    fx->clearLocal({"fiche"});
    QCOMPARE(job([&]() {
                 return sql->restoreDBUser(dated + "/Ziruzi Dado/Ziruzi Dado.user-TOVIK", kUser, kCloudUser, kCompany);
             }),
             0);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), 1);
    QCOMPARE(fx->scalarLocal("SELECT nom FROM fiche").toString(), d0.nom);
    QCOMPARE(readAll(documents() + "/Archives/909/old/2.pdf"), QByteArray("dado"));
    // Emptied between the two restores so that the name read below can only come from the second
    // file.
    fx->clearLocal({"fiche"});
    QCOMPARE(job([&]() {
                 return sql->restoreDBUser(dated + "/Dadiro Paul/Dadiro Paul.user-TOVIK", kUser, kCloudUser, kCompany);
             }),
             0);
    QCOMPARE(fx->scalarLocal("SELECT nom FROM fiche").toString(), p0.nom);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), 1);
}

void TestBackup::fullBackupWithTwinLabels()
{
    const uint first = addUser("Dadiro", "Paul", 301);
    // The exclamation mark is dropped from the label, so both users ask for the folder "Dadiro
    // Paul".
    const uint second = addUser("Dadiro!", "Paul", 302); // the same label once cleaned
    QVERIFY(first && second);
    // Only the first user has a record. The second one's file would be empty, so the isEmpty()
    // check below tells whose file was kept.
    FicheSeed c = card(0, 0, 21);
    c.idUser = first;
    QVERIFY(addCard(c));
    const QString chosen = freshFolder("jumeaux");
    // The clash makes the whole backup report a failure, yet the first user's files stay, and the
    // folder is not opened.
    QVERIFY(!job([&]() { return sql->saveDB(chosen); }));
    const QString dated = onlyFolder(chosen + "Saves/Complete");
    QCOMPARE(entries(dated + "/Dadiro Paul"),
             QStringList({"Dadiro Paul.user-TOVIK", "Dadiro Paul.user-TOVIK.sha256", "old"}));
    QVERIFY(!readAll(dated + "/Dadiro Paul/Dadiro Paul.user-TOVIK").isEmpty());
    QVERIFY(opened.isEmpty());
}

// ---- Purges ----------------------------------------------------------------------------

void TestBackup::newerVersionsRefused()
{
    DB_REQUIRE_CLOUD(*fx);
    const uint user = addUser("Dadiro", "Paul", 101);
    // 1.99999 sits just under the next whole number: a comparison that rounded would refuse it as
    // version 2. The two records at 2.1 are the two refusals expected below.
    const QList<float> versions{2.1f, 1.5f, 2.1f, 1.99999f};
    for (int i = 0; i < versions.size(); ++i) {
        FicheSeed c = card(0, 0, uint(31 + i));
        c.idUser = user;
        c.version = versions[i];
        QVERIFY(addCard(c));
    }
    const QString chosen = freshFolder("versions");
    QVERIFY(job([&]() { return sql->saveDBUser(chosen, user, "Dadiro", "Paul"); }));
    const QString file = onlyFolder(chosen + "SavesUnit") + "/save.user-TOVIK";
    // The records already in the table stay whatever their version.
    QCOMPARE(job([&]() { return sql->restoreDBUser(file, kUser, kCloudUser, kCompany); }), 2);
    // Four seeded rows plus the two restored ones. The seeded rows at 2.1 are among the six, since
    // the refusal concerns what the restore has just loaded.
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), 6);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche WHERE idUser = ?", {kUser}).toInt(), 2);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche WHERE idUser = ? AND version < 2", {kUser}).toInt(), 2);
}

void TestBackup::damagedRecordsPurged()
{
    DB_REQUIRE_CLOUD(*fx);
    const uint user = addUser("Dadiro", "Paul", 101);
    FicheSeed sound = card(0, 0, 41), damaged = card(0, 0, 42);
    sound.idUser = damaged.idUser = user;
    QVariantMap row = damaged.localRow();
    // Unpacked so that single values can be changed, then packed again below: the stored field
    // remains valid compressed data and only its content is damaged.
    QByteArray planes = qUncompress(damaged.carteDent());
    for (int px = 0; px < 400; ++px) { // row 200 of band 6 all zero
        // A pixel takes 12 bytes, two for each band, so the sixth band is at offsets 10 and 11.
        // With 400 pixels in a row, row 200 starts at pixel 80000: the first byte cleared is 80000
        // * 12 + 10 = 960010.
        planes[(200 * 400 + px) * 12 + 10] = 0;
        planes[(200 * 400 + px) * 12 + 11] = 0;
    }
    row["carte_dent"] = qCompress(planes);
    QVERIFY(addCard(sound));
    // Inserted from the map and not through addCard(), which would build the row from the seed and
    // lose the damaged measurement.
    const uint damagedId = fx->insertLocal("fiche", row);
    QVERIFY(damagedId);
    const QString chosen = freshFolder("abime");
    QVERIFY(job([&]() { return sql->saveDBUser(chosen, user, "Dadiro", "Paul"); }));
    const QString file = onlyFolder(chosen + "SavesUnit") + "/save.user-TOVIK";

    // Another installation holding a record already damaged (a short measurement).
    fx->clearLocal({"fiche"});
    FicheSeed before = card(0, 0, 43);
    QVariantMap beforeRow = before.localRow();
    // Still decompresses without error, but to fewer bytes than the seed's measurement: another
    // kind of damage than the zero row.
    beforeRow["carte_dent"] = qCompress(planes.left(1'000'000));
    const uint beforeId = fx->insertLocal("fiche", beforeRow);
    QVERIFY(beforeId);

    DbFixture::LogCapture log;
    // Records purged for damage are not part of the returned count, which stays at 0 although one
    // record of the file was dropped.
    QCOMPARE(job([&]() { return sql->restoreDBUser(file, kUser, kCloudUser, kCompany); }), 0);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), 1);
    QCOMPARE(fx->scalarLocal("SELECT nom FROM fiche").toString(), sound.nom);
    // One deletion for the record from the file, one for the record already in the table; the
    // cloud log must hold one report for each as well.
    QCOMPARE(log.count("Deleting corrupted fiche"), 2);
    QSqlQuery q(fx->cloud());
    QVERIFY(q.exec("SELECT errorNumber, type, description, data FROM log"));
    int reports = 0;
    while (q.next()) {
        ++reports;
        QCOMPARE(q.value(1).toString(), QString("dataCorruption"));
        QCOMPARE(q.value(2).toString(), QString("Lambda data truncated on restoreDBUser."));
        QCOMPARE(q.value(3).toByteArray(), ("loginSociete:" + DbFixture::cloudLogin()).toUtf8());
    }
    QCOMPARE(reports, 2);
}

void TestBackup::loadFailure_data()
{
    // `kind` selects how loadFailure() prepares the file, and `text` is the notice expected for
    // it. A missing file and a refused value share one text, an out-of-range number has the text
    // of damaged files.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    const QString unreadable = "Impossible de restaurer la sauvegarde. Il se peut que la sauvegarde ait été effectuée "
                               "avec une version du logiciel supérieure à la votre. Mettre à jour le logiciel pourrait "
                               "résoudre ce problème.";
    QTest::newRow("missing file") << "missing" << unreadable;
    QTest::newRow("value the table refuses") << "refused" << unreadable;
    // No writer of the format writes a number that its column cannot hold.
    QTest::newRow("value out of its column's range") << "range" << kDamaged;
}

void TestBackup::loadFailure()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    // Has two uses: it must survive the failed restores, and it is the row the SELECT statements
    // below turn into a line. From an empty table they would write an empty file.
    const uint kept = addCard(card(0, 0, 51));
    QVERIFY(kept);
    const QString folder = freshFolder("echec");
    // The "missing" row keeps this path, which is not created.
    QString file = folder + "absent.user-TOVIK";
    if (kind == "refused") {
        // A name longer than its column: a value the table refuses.
        QSqlQuery q(fx->local());
        const QString written = exchange + "/test-refused.tmp";
        // INTO OUTFILE refuses to write over an existing file, so one left by an interrupted run
        // is removed first.
        QFile::remove(written);
        // The export key is passed through a session variable, so the SET, the SELECT and the
        // reset to NULL have to run on the same connection.
        QVERIFY(q.exec("SET @k = '" + kKey + "'"));
        // The pair replaces the expression written at position 13 by a text of 300 characters. The
        // rest of the line is produced as usual, so this value is the reason for the refusal.
        QVERIFY2(q.exec("SELECT " + SQL_tools::recordFileFields({{13, "REPEAT('a', 300)"}})
                        + " FROM fiche INTO OUTFILE '" + written + "'"),
                 qPrintable(q.lastError().text()));
        QVERIFY(q.exec("SET @k = NULL"));
        file = folder + "refused.user-TOVIK";
        // Copied out and then removed, because cleanup() fails when a file remains in the exchange
        // folder.
        QVERIFY(QFile::copy(written, file));
        QFile::remove(written);
    } else if (kind == "range") {
        // A line whose exigenceTrans does not fit this table's column.
        QSqlQuery q(fx->local());
        const QString written = exchange + "/test-refused.tmp";
        QFile::remove(written);
        QVERIFY(q.exec("SET @k = '" + kKey + "'"));
        // Eleven digits, above the 4294967295 that a four-byte unsigned integer can hold. The
        // value is encoded like any other, so it is found wrong only once it is read as a number.
        QVERIFY2(q.exec("SELECT " + SQL_tools::recordFileFields({{18, "'99999999999'"}}) + " FROM fiche INTO OUTFILE '"
                        + written + "'"),
                 qPrintable(q.lastError().text()));
        QVERIFY(q.exec("SET @k = NULL"));
        file = folder + "refused.user-TOVIK";
        QVERIFY(QFile::copy(written, file));
        QFile::remove(written);
    }
    // Created before the job starts, so that a notice raised early is recorded too.
    NoticeRecorder notices;
    QCOMPARE(job([&]() { return sql->restoreDBUser(file, kUser, kCloudUser, kCompany); }), -1);
    QVERIFY(notices.waitFor(1));
    QCOMPARE(notices.count(), 1);
    // No notice may be raised outside the main thread, although the failure is found in a pool
    // job.
    QCOMPARE(notices.offThread(), 0);
    QCOMPARE(notices.last().kind, Notice::Critical);
    QCOMPARE(notices.last().title, QString("Restauration impossible"));
    QCOMPARE(notices.last().text, text);
    // The row of before is still there and nothing of the file was stored, even where the failure
    // came during the load.
    QCOMPARE(ids(), QList<uint>({kept}));
}

// ---- Damaged backups ----------------------------------------------------------------------

void TestBackup::damagedBackupStoresNothing_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<bool>("checksum"); // the backup's checksum file left beside it
    // The position in this list is the `damage` number used by the switch in
    // damagedBackupStoresNothing(): a name inserted or moved here needs the same change in the
    // cases there.
    const QStringList names{"cut at a third",
                            "cut in half",
                            "last line feed missing",
                            "cut after the first line",
                            "empty",
                            "garbage",
                            "bytes flipped in the first field",
                            "bytes flipped in a measurement",
                            "one block changed in an order note",
                            "a field missing in the last line",
                            "one good and one damaged line"};
    // Gives 20 rows: the 11 kinds with the checksum file, and 9 of them without it.
    for (int d = 0; d < names.size(); ++d) {
        QTest::newRow(qPrintable(names[d] + ", checksum file")) << d << true;
        // A line boundary or nothing at all is a sound layout: only the checksum tells.
        if (d != 3 && d != 4)
            QTest::newRow(qPrintable(names[d] + ", written before checksum files")) << d << false;
    }
}

// A damaged backup stores nothing, deletes nothing (not even the damaged records already in
// the table, which a sound restore removes) and says so.
void TestBackup::damagedBackupStoresNothing()
{
    DB_REQUIRE_CLOUD(*fx);
    QFETCH(int, damage);
    QFETCH(bool, checksum);
    using namespace RecordFiles;
    const uint user = addUser("Dadiro", "Paul", 101);
    QVariantMap third = todayRecord(1);
    // A copy of the first record under another name, so that the file has three lines while the
    // fixtures describe two records.
    third["nom"] = "Troisième";
    for (QVariantMap row : {todayRecord(1), todayRecord(2), third}) {
        row["idUser"] = user;
        QVERIFY(fx->insertLocal("fiche", row));
    }
    const QString chosen = freshFolder("endommagee");
    QVERIFY(job([&]() { return sql->saveDBUser(chosen, user, "Dadiro", "Paul"); }));
    const QString file = onlyFolder(chosen + "SavesUnit") + "/save.user-TOVIK";
    // Kept in memory: the damaged variants are made from it, and it is written back for the last
    // part of the test.
    const QByteArray sound = readAll(file);
    bool parsed = false;
    // Parsed to confirm that there are three lines, since the cases below address them by index
    // from 0 to 2.
    const QList<Line> lines = parseRecordFile(sound, &parsed);
    QVERIFY(parsed);
    QCOMPARE(lines.size(), 3);

    // The installation restored into holds a sound record and a damaged one.
    fx->clearLocal({"fiche"});
    QVariantMap before = todayRecord(2);
    before["nom"] = "Avant";
    QVERIFY(fx->insertLocal("fiche", before));
    QVariantMap broken = todayRecord(1);
    broken["nom"] = "Abîmée avant";
    broken["carte_dent"] = qCompress(qUncompress(smoothPlanes(1)).left(1'000'000));
    QVERIFY(fx->insertLocal("fiche", broken));
    // Taken together just before the restore. The ids show rows added or removed, the checksum
    // shows values changed in place.
    const QString state = tableState();
    const QList<uint> rows = ids();

    QByteArray bytes;
    switch (damage) {
    case 0:
        bytes = sound.left(sound.size() / 3);
        break;
    case 1:
        bytes = sound.left(sound.size() / 2);
        break;
    // Takes away just the final line feed: all fields are complete, but the last line is not
    // closed.
    case 2:
        bytes = sound.chopped(1);
        break;
    case 3:
        // The first parsed line is written again to learn its length in bytes, and the file is cut
        // there. What remains is a well-formed backup of one record.
        bytes = sound.left(writeLine(lines[0]).size());
        break;
    case 4:
        break;
    case 5: {
        bytes.resize(sound.size());
        // A fixed start value gives the same bytes on every run. The product wraps at 32 bits and
        // the top byte is taken: the first step gives 2307240148, hence the byte 137. The low bits
        // of such a sequence repeat too soon to serve as garbage.
        quint32 x = 777;
        for (char& c : bytes)
            c = char((x = x * 1664525u + 1013904223u) >> 24);
        break;
    }
    case 6:
        bytes = flipped(sound, 0, 8);
        break;
    case 7:
        bytes = fieldFlipped(sound, 1, 28);
        break;
    case 8:
        bytes = blockFlipped(sound, 0, 19, 0);
        break;
    case 9:
        bytes = rewritten(sound, [](QList<Line>& l) { l[2].removeLast(); });
        break;
    case 10:
        // Dropping the last line leaves two: the first untouched, the second with bytes changed
        // from the middle of its measurement. A restore that stored lines as it went would keep
        // the first one.
        bytes = rewritten(sound, [](QList<Line>& l) {
            l.removeLast();
            *l[1][28] = flipped(*l[1][28], l[1][28]->size() / 2, 64);
        });
        break;
    default:
        break;
    }
    // Guards the test itself: a damage that changed nothing would make the refusal below
    // meaningless.
    QVERIFY(bytes != sound);
    // Read before the file is removed, to be put back for the final restore. It describes the
    // sound bytes, so when it stays in place it contradicts any of the damaged ones.
    const QByteArray sums = readAll(file + ".sha256");
    QVERIFY(!sums.isEmpty());
    writeFile(file, bytes);
    if (!checksum)
        QVERIFY(QFile::remove(file + ".sha256"));

    NoticeRecorder notices;
    QCOMPARE(job([&]() { return sql->restoreDBUser(file, kUser, kCloudUser, kCompany); }), -1);
    QVERIFY(notices.waitFor(1));
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.last().kind, Notice::Critical);
    QCOMPARE(notices.last().title, QString("Restauration impossible"));
    QCOMPARE(notices.last().text, kDamaged);
    QCOMPARE(ids(), rows);
    QCOMPARE(tableState(), state);
    // A refused file is told to the user by the notice and is not reported to the cloud as a
    // damaged record.
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM log").toInt(), 0);

    // The sound backup restores: its three records, and the damaged record of before goes.
    writeFile(file, sound);
    if (!checksum)
        writeFile(file + ".sha256", sums);
    QCOMPARE(job([&]() { return sql->restoreDBUser(file, kUser, kCloudUser, kCompany); }), 0);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche WHERE idUser = ?", {kUser}).toInt(), 3);
    // The three records of the backup and "Avant". "Abîmée avant" is gone, as the next line
    // confirms.
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), 4);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche WHERE nom = ?", {broken["nom"]}).toInt(), 0);
}

// A backup written by the program of before the whole-file checks (no checksum file) restores
// exactly as it did; so does an empty one, restoring nothing.
void TestBackup::todayFormatRestores()
{
    DbFixture::setSetting("Export/fileKey", QVariant()); // the default key
    QCOMPARE(job([&]() {
                 return sql->restoreDBUser(RecordFiles::todayFixture("save.user-TOVIK"), kUser, kCloudUser, kCompany);
             }),
             0);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), 2);
    for (uint which : {1u, 2u}) {
        QVariantMap expected = RecordFiles::todayRecord(which);
        expected["idUser"] = kUser;
        expected["idCloudUser1"] = kCloudUser;
        expected["idCloudSociete"] = kCompany;
        expected["nom_societe2"] = "";
        expected["idCloudSociete2"] = 0;
        // The second record is expected back with version 0, like the record without version in
        // userBackupThenRestore().
        if (which == 2)
            expected["version"] = 0.0;
        QSqlQuery q(fx->local());
        q.prepare("SELECT * FROM fiche WHERE nom = ?");
        q.addBindValue(expected["nom"]);
        QVERIFY(q.exec());
        QVERIFY(q.next());
        QCOMPARE(FicheFixture::mismatches(expected, q.record()).join(","), QString());
    }

    // Empty and without a checksum file beside it, it counts as the backup of a user without
    // records. The same empty file next to the checksum of a fuller one is refused in
    // damagedBackupStoresNothing().
    const QString empty = freshFolder("vide") + "save.user-TOVIK";
    writeFile(empty, QByteArray());
    QCOMPARE(job([&]() { return sql->restoreDBUser(empty, kUser, kCloudUser, kCompany); }), 0);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), 2);
    DbFixture::setSetting("Export/fileKey", kKey);
}

// ---- Contacts --------------------------------------------------------------------------

void TestBackup::contacts()
{
    const QString docs = freshFolder("docs");
    // The tab, line feed and backslash are characters the file's layout has to escape; the accents
    // and the emoji check the character set on the way out and back.
    const QVariantMap a{{"IdUser", 1},
                        {"contactIdCloud", 321},
                        {"contactName", "Labo l'Étoile 🦷"},
                        {"contactCplName", "complément"},
                        {"contactZip", "75011"},
                        {"contactCity", "Paris\tEst"},
                        {"contactPhone", "+33 1 23"},
                        {"email", "labo@example.org"},
                        {"contactDateLastUse", QDateTime(QDate(2024, 5, 2), QTime(14, 30, 5))},
                        {"adresse", "1 rue\nde la Paix \\ bis"}};
    const QVariantMap b{
        {"IdUser", 1}, {"contactIdCloud", 0}, {"contactName", "Manuel"}, {"contactDateLastUse", QVariant()}};
    QVERIFY(fx->insertLocal("contact", a));
    QVERIFY(fx->insertLocal("contact", b));
    // A contact of another user, which must be absent from the backup; the final count of restored
    // rows would reveal it.
    QVERIFY(fx->insertLocal("contact", {{"IdUser", 2}, {"contactName", "Autre"}}));
    QVERIFY(job([&]() { return sql->saveContactsUser(docs, 1, "Dadiro", "Hélène"); }));
    const QStringList files = entries(docs + "Contacts");
    QCOMPARE(files.size(), 1);
    QVERIFY2(QRegularExpression("^Helene Dadiro " + kDated + "_save\\.contacts-TOVIK$").match(files.first()).hasMatch(),
             qPrintable(files.first()));
    const QString file = docs + "Contacts/" + files.first();
    QVERIFY(!readAll(file).contains("Manuel"));

    // Never merged into an existing list.
    QVERIFY(fx->insertLocal("contact", {{"IdUser", kUser}, {"contactName", "Déjà là"}}));
    DbFixture::LogCapture log;
    // -2 stands for a user who already has contacts, distinct from the -1 of a file that cannot be
    // restored.
    QCOMPARE(job([&]() { return sql->restoreContactsUser(file, kUser); }), -2);
    QVERIFY(log.contains("Some contacts already exists for user"));
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM contact WHERE IdUser = ?", {kUser}).toInt(), 1);

    // With the obstacle removed, the same file is accepted: the refusal concerned the existing
    // list and not the file.
    QVERIFY(fx->execLocal("DELETE FROM contact WHERE IdUser = ?", {kUser}));
    QCOMPARE(job([&]() { return sql->restoreContactsUser(file, kUser); }), 0);
    QSqlQuery q(fx->local());
    // The literal 9 is kUser. Sorted by name, "Labo…" comes before "Manuel", the order in which
    // the rows are read below.
    QVERIFY(q.exec("SELECT contactIdCloud, contactName, contactCplName, contactZip, contactCity,"
                   " contactPhone, email, contactDateLastUse, adresse FROM contact"
                   " WHERE IdUser = 9 ORDER BY contactName"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toUInt(), 321u);
    QCOMPARE(q.value(1).toString(), a["contactName"].toString());
    QCOMPARE(q.value(2).toString(), QString()); // the name complement is not in the file
    QCOMPARE(q.value(3).toString(), QString("75011"));
    QCOMPARE(q.value(4).toString(), a["contactCity"].toString());
    QCOMPARE(q.value(5).toString(), a["contactPhone"].toString());
    QCOMPARE(q.value(6).toString(), a["email"].toString());
    QCOMPARE(q.value(7).toDateTime().toString(Qt::ISODate), QString("2024-05-02T14:30:05"));
    QCOMPARE(q.value(8).toString(), a["adresse"].toString());
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), QString("Manuel"));
    // A contact without a date of last use must come back with NULL and not with some default
    // date.
    QVERIFY(q.value(7).isNull());
    QVERIFY(!q.next());
    // User 10 has no contacts, so the -1 comes from the absent file and cannot be confused with
    // the -2 refusal.
    QCOMPARE(job([&]() { return sql->restoreContactsUser(docs + "absent", 10); }), -1);
}

// A file that is no contact backup of this installation's key, or a backup cut or damaged,
// stores nothing and is told as damaged; the user's real backup then restores.
void TestBackup::junkContactFilesStoreNothing_data()
{
    QTest::addColumn<QString>("junk");
    // The text is both the row's label and the value compared in junkContactFilesStoreNothing(),
    // so the spelling must be the same in both places.
    for (const char* junk :
         {"plain text", "empty lines", "another installation's key", "cut inside a line", "last line feed missing",
          "a field missing", "one field damaged", "a number that is none", "garbage"})
        QTest::newRow(junk) << QString::fromLatin1(junk);
}

void TestBackup::junkContactFilesStoreNothing()
{
    QFETCH(QString, junk);
    using namespace RecordFiles;
    for (const QVariantMap& c : todayContacts())
        QVERIFY(fx->insertLocal("contact", c));
    QVERIFY(fx->insertLocal("contact", {{"IdUser", 2}, {"contactName", "Autre"}}));
    const QString docs = freshFolder("docs");
    QVERIFY(job([&]() { return sql->saveContactsUser(docs, 1, "Dadiro", "Hélène"); }));
    const QString real = docs + "Contacts/" + entries(docs + "Contacts").value(0);
    const QByteArray sound = readAll(real);
    bool parsed = false;
    // One line for each contact of user 1. "Autre" belongs to user 2 and is not in the file.
    QCOMPARE(parseRecordFile(sound, &parsed).size(), 2);
    QVERIFY(parsed);

    QByteArray bytes;
    if (junk == "plain text") {
        // Uses tabs and line feeds, so it looks like lines and fields, but the fields are not
        // encrypted.
        bytes = "Mes laboratoires\nLabo Nord\t59000\tLille\n";
    } else if (junk == "empty lines") {
        bytes = "\n\n\n\n";
    } else if (junk == "another installation's key") {
        // The save reads the setting when it runs, so changing it for one call is enough. It is
        // put back before the restore, which must try the usual key on this file.
        DbFixture::setSetting("Export/fileKey", "Zz9#q");
        const QString other = freshFolder("autre");
        QVERIFY(job([&]() { return sql->saveContactsUser(other, 1, "Dadiro", "Hélène"); }));
        DbFixture::setSetting("Export/fileKey", kKey);
        bytes = readAll(other + "Contacts/" + entries(other + "Contacts").value(0));
        // The file has a flawless layout and the right number of lines; only decrypting its fields
        // can tell that it is foreign.
        QCOMPARE(parseRecordFile(bytes, &parsed).size(), 2);
        QVERIFY(parsed);
    } else if (junk == "cut inside a line") {
        bytes = sound.left(sound.size() / 2);
        // A cut that fell on a line boundary would leave complete lines and test something else.
        QVERIFY(!bytes.endsWith('\n'));
    } else if (junk == "last line feed missing") {
        bytes = sound.chopped(1);
    } else if (junk == "a field missing") {
        bytes = rewritten(sound, [](QList<Line>& l) { l[1].removeLast(); });
    } else if (junk == "one field damaged") {
        bytes = fieldFlipped(sound, 1, 3);
    } else if (junk == "a number that is none") {
        // Encrypted with the right key, so decryption succeeds and yields "douze". Only the check
        // that a numeric field holds a number can reject it.
        bytes = rewritten(sound, [](QList<Line>& l) { l[0][2] = aesEncrypt("douze", foldKey(kKey.toUtf8())); });
    } else if (junk == "garbage") {
        bytes.resize(sound.size());
        // The same generator as in damagedBackupStoresNothing(), from another fixed start value,
        // so a failure can be reproduced.
        quint32 x = 4242;
        for (char& c : bytes)
            c = char((x = x * 1664525u + 1013904223u) >> 24);
    }
    QVERIFY(bytes != sound);
    const QString file = docs + "Contacts/junk_save.contacts-TOVIK";
    writeFile(file, bytes);

    NoticeRecorder notices;
    QCOMPARE(job([&]() { return sql->restoreContactsUser(file, kUser); }), -1);
    QVERIFY(notices.waitFor(1));
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.offThread(), 0);
    QCOMPARE(notices.last().kind, Notice::Critical);
    QCOMPARE(notices.last().title, QString("Restauration impossible"));
    QCOMPARE(notices.last().text, kDamagedContacts);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM contact WHERE IdUser = ?", {kUser}).toInt(), 0);
    // The two contacts of user 1 and "Autre", all inserted by the test: the junk file added
    // nothing under another user either.
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM contact").toInt(), 3);

    // Nothing was stored: the real backup is not refused for contacts already there.
    QCOMPARE(job([&]() { return sql->restoreContactsUser(real, kUser); }), 0);
    compareContacts(kUser, todayContacts());
    // Still the notice of the junk file: a restore that succeeds raises none.
    QCOMPARE(notices.count(), 1);
}

// A contact backup written by the program of before the whole-file check restores exactly; an
// empty one (a user without contacts) restores nothing, successfully.
void TestBackup::todayContactFormatRestores()
{
    DbFixture::setSetting("Export/fileKey", QVariant()); // the default key
    NoticeRecorder notices;
    QCOMPARE(job([&]() {
                 return sql->restoreContactsUser(RecordFiles::todayFixture("contacts_save.contacts-TOVIK"), kUser);
             }),
             0);
    compareContacts(kUser, todayContacts());

    const QString empty = freshFolder("vide") + "vide_save.contacts-TOVIK";
    writeFile(empty, QByteArray());
    // Another user than before, because kUser now has contacts and would get the -2 refusal
    // whatever the file holds.
    QCOMPARE(job([&]() { return sql->restoreContactsUser(empty, kUser + 1); }), 0);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM contact").toInt(), 2);
    QCOMPARE(notices.count(), 0);
    // The default key was in force until here, for both restores; the usual one is put back.
    DbFixture::setSetting("Export/fileKey", kKey);
}

// Supplies main() and runs the test slots. The include after it brings in the generated
// meta-object code, needed here because the Q_OBJECT class is defined in a source file and not in
// a header.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
