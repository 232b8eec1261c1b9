/*
 * Exports records to files and imports them again on the local database server, then compares
 * rows, file bytes, logs and notices. The usual path is to insert a FicheSeed, export it with
 * exportCard(), empty the table and load the file with loadficheUser(). The RecordFiles helpers
 * also parse, decrypt and damage files without the server. Before each test and data row init()
 * sets the export key and builds a new SQL_tools. After each one cleanup() requires an empty
 * exchange folder, no key left in the session and a closed cloud connection.
 */
#include <dbfixture.h>
#include <fichefixture.h>
#include <noticerecorder.h>
#include <sql_tools.h>

#include "recordfiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <optional>
#include <pwd.h>
#include <unistd.h>

using namespace RecordFiles;

// Record export files against the program's own database server: byte-exact round trips, the
// file read back by a reader of our own (OpenSSL, not the server), the key kept out of the log
// and of the statements, refused exports, the import's damage and version tests with the
// cloud report, several lines in one file, and the laboratory's copy of a received order.
class TestExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void fileLabel_data();
    void fileLabel();
    void roundTrip_data();
    void roundTrip();
    void fileLayoutReadIndependently();
    void keyStaysOutOfLogAndStatements();
    void exportRefusals();
    void damagedRecordRefused_data();
    void damagedRecordRefused();
    void wrongKeyRefused();
    void majorVersion_data();
    void majorVersion();
    void damagedFileStoresNothing_data();
    void damagedFileStoresNothing();
    void emptyOrMissingFile();
    void todayFormatImports_data();
    void todayFormatImports();
    void receivedOrderCopy();

private:
    // Inserts the card and exports it as its owner; the exported file's path, empty on failure.
    QString exportCard(const FicheSeed& card, const QString& folder, uint* id = nullptr);
    QStringList files(const QString& folder) const;
    int rowCount() { return fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(); }
    // Every row of the table, as one checksum of the server's.
    QString tableState()
    {
        // CHECKSUM TABLE returns the table name and then the checksum, hence column 1. Equal
        // values before and after a refused import show that the rows were left as they were.
        QSqlQuery q(fx->local());
        return q.exec("CHECKSUM TABLE fiche") && q.next() ? q.value(1).toString() : QString("unreadable");
    }
    QString freshFolder(const QString& name);

    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
    // The folder through which the server and the program hand files to each other, asked from
    // SQL_tools in init() and searched for leftovers in cleanup().
    QString exchange;
};

namespace {

// The importing installation's company and user (the records come from user 1, cloud 101).
constexpr uint kCompany = 777, kUser = 9, kCloudUser = 909;
const QString kCompanyName = QStringLiteral("Laboratoire Émeraude");
// Set as the export key in init(). The log test searches for exactly this text.
const QString kKey = QStringLiteral("Zq9$x");

// A record that tests every escape and character class the layout must carry.
FicheSeed awkwardCard()
{
    FicheSeed card;
    card.idUser = 1;
    card.idCloudUser1 = 101;
    card.idCloudSociete = 501;
    card.nom = QStringLiteral("O'Brien \"Zoë\" 😀");
    card.prenom = QStringLiteral("Hélène-Françoise");
    card.nom_societe1 = QStringLiteral("Cabinet de l'Étoile");
    // Line feed, tab, backslash and NUL have to be escaped in a tab-separated dump, and the last
    // symbol takes four bytes in UTF-8.
    card.note_commande =
        QStringLiteral("ligne 1\nligne 2\ttabulée \\ barre, NUL:") + QChar(0) + QStringLiteral(" fin 🦷");
    card.note_realisation = QStringLiteral("Réalisé « vite »");
    card.typeMoignon = QStringLiteral("Implant");
    return card;
}

// The text form of a column value as the layout writes it, from the seed's own values.
QByteArray textForm(const QVariant& v)
{
    // Cast to int because QVariant::Type has no name for Float, although type() can return that
    // value.
    switch (int(v.type())) {
    case QMetaType::QByteArray:
        return v.toByteArray();
    case QMetaType::QDateTime:
        return v.toDateTime().toString("yyyy-MM-dd HH:mm:ss").toUtf8();
    case QMetaType::Float:
    case QMetaType::Double:
        // Numbers are written with five decimals, so version 1.201 reads 1.20100 in the file.
        return QByteArray::number(v.toDouble(), 'f', 5);
    default:
        return v.toString().toUtf8();
    }
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Comparing the count makes a partial write a failure as well.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString osUser()
{
    // getpwuid() returns null when the user id has no entry, as can happen in a container. The
    // name root is then tried.
    const passwd* pw = getpwuid(getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
}

// The local server's administrator, through its socket inside the database folder.
QSqlDatabase adminConnection(const QString& bddFolder)
{
    const QString name = QStringLiteral("export_admin");
    // A second call reuses the named connection, since adding the same name again would replace
    // it. The false keeps database() from opening it before its options are set.
    QSqlDatabase db =
        QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false) : QSqlDatabase::addDatabase("QMYSQL", name);
    // For the MySQL client "localhost" means the Unix socket and not TCP, and the connect option
    // below says where that socket is.
    db.setHostName("localhost");
    db.setUserName(osUser());
    db.setConnectOptions("UNIX_SOCKET=" + bddFolder + "/mysqld.sock");
    // A failure is not reported here: the caller asks isOpen() and does without the server's log
    // if it is closed.
    db.open();
    return db;
}

} // namespace

void TestExport::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    // The test's own connection must carry four-byte characters both ways.
    QVERIFY(fx->execLocal("SET NAMES utf8mb4"));
}

void TestExport::init()
{
    fx->clearLocal({"fiche"});
    if (fx->cloudOk())
        fx->clearCloud({"log"});
    // wrongKeyRefused() changes this setting under a living SQL_tools and sees the effect, so the
    // key is read when it is used. Setting it here gives each test the same start.
    DbFixture::setSetting("Export/fileKey", kKey);
    sql = std::make_unique<SQL_tools>();
    sql->changeId(DbFixture::cloudLogin());
    sql->changePwd(DbFixture::cloudPassword());
    // majorVersion() relies on this value: records are accepted or refused against its major
    // number, 1.
    sql->updateVersion(1.201f);
    exchange = sql->exchangeFolder();
    QVERIFY(!exchange.isEmpty());
}

void TestExport::cleanup()
{
    // Nothing is left behind in the server's exchange folder, and the key is not left in the
    // session either.
    QCOMPARE(files(exchange), QStringList());
    // @k belongs to one database session, so it has to be asked for on the program's own
    // connection. The fixture's would show NULL whatever happened.
    QSqlQuery q(sql->localDb());
    QVERIFY(q.exec("SELECT @k IS NULL"));
    QVERIFY(q.next());
    QVERIFY(q.value(0).toBool());
    // Holds also after the imports that report a damaged record to the cloud: the connection must
    // not be left open.
    QVERIFY(!sql->isCloudOpen());
    sql.reset();
}

void TestExport::cleanupTestCase()
{
    sql.reset();
    fx.reset();
}

QString TestExport::freshFolder(const QString& name)
{
    const QString folder = fx->home().path() + "/" + name;
    // Removed and not made again. The export is handed a folder that does not exist yet and has to
    // create it.
    QDir(folder).removeRecursively();
    return folder;
}

QStringList TestExport::files(const QString& folder) const
{
    // Hidden and system files are listed too, so a forgotten temporary file is noticed. A missing
    // folder gives an empty list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QString TestExport::exportCard(const FicheSeed& card, const QString& folder, uint* id)
{
    const uint inserted = fx->insertLocal("fiche", card.localRow());
    if (!inserted)
        qWarning() << "insert failed:" << fx->lastError();
    // Set before the early return, so the caller gets 0 when the insert failed.
    if (id)
        *id = inserted;
    if (!inserted)
        return QString();
    // The file name contains the time of the export, so the new file is found by comparing the
    // folder before and after, not by predicting its name.
    const QStringList before = files(folder);
    if (!sql->saveficheUser(folder, card.idUser, inserted, int(card.avancement), card.nom + " " + card.prenom))
        return QString();
    for (const QString& f : files(folder))
        if (!before.contains(f))
            return folder + "/" + f;
    return QString();
}

// ---- File label ------------------------------------------------------------------------

void TestExport::fileLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("expected");
    QTest::newRow("accents") << "Hélène Dadiro"
                             << "Helene Dadiro";
    QTest::newRow("apostrophe") << "Zoë d'Arc"
                                << "Zoe dArc";
    // Digits and the slash are dropped, nothing is left, and the fallback text takes over.
    QTest::newRow("digits") << "12/03"
                            << "Patient inconnu";
    // Here the blanks on both sides of the slash remain. Two blanks are not an empty label, so the
    // fallback is not used.
    QTest::newRow("blanks stay") << "12 / 03"
                                 << "  ";
    // The Greek letters, the emoji and the barred L have no ASCII base letter and are dropped,
    // unlike é, which becomes e. The two blanks between the words stay.
    QTest::newRow("outside ASCII") << "Ωμέγα 😀 Łukasz"
                                   << "  ukasz";
    // Tab and line feed are dropped, while an ordinary blank would be kept.
    QTest::newRow("control blanks") << "Anne\tMarie\nB"
                                    << "AnneMarieB";
    QTest::newRow("empty") << ""
                           << "Patient inconnu";
}

void TestExport::fileLabel()
{
    QFETCH(QString, label);
    QFETCH(QString, expected);
    QCOMPARE(SQL_tools::exportFileLabel(label, "Patient inconnu"), expected);
}

// ---- Round trip ------------------------------------------------------------------------

void TestExport::roundTrip_data()
{
    QTest::addColumn<uint>("avancement");
    QTest::addColumn<uint>("send");
    QTest::newRow("in preparation") << 0u << 0u;
    QTest::newRow("in preparation, fetched once") << 0u << 1u;
    QTest::newRow("sent") << 1u << 1u;
    QTest::newRow("shipped") << 2u << 1u;
    QTest::newRow("closed") << 4u << 0u;
}

void TestExport::roundTrip()
{
    QFETCH(uint, avancement);
    QFETCH(uint, send);
    FicheSeed card = awkwardCard();
    card.avancement = avancement;
    card.send = send;
    // A record in preparation has no cloud id yet. The others carry 4321, which must not come back
    // from the import.
    card.idCloudFiche = avancement ? 4321 : 0;
    card.idCloudUser2 = 606;
    card.nom_societe2 = QStringLiteral("Labo « Céramique » d'Art");
    card.idCloudSociete2 = 900;

    // Quotes and blanks in the chosen folder reach no statement: the program copies the file.
    const QString folder = freshFolder("Mes exports/dossier d'\"Hélène\" 2024");
    uint id = 0;
    const QString path = exportCard(card, folder, &id);
    QVERIFY(!path.isEmpty());
    // The name is made of label, record id, date and time. Quotes, emoji and hyphen are dropped
    // from the label, and the blanks around the emoji leave two in a row. The hour has no leading
    // zero but the minute does, as in 9-05.
    const QRegularExpression name(QString("^OBrien Zoe  HeleneFrancoise %1 \\d{4}\\.\\d{2}\\.\\d{2} "
                                          "([0-9]|1[0-9]|2[0-3])-[0-5][0-9]\\.file-user-TOVIK$")
                                      .arg(id));
    QVERIFY2(name.match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
    // With the table empty, the row read back can only come from the file.
    QVERIFY(fx->execLocal("DELETE FROM fiche"));

    QVERIFY(sql->loadficheUser(kCompany, kUser, kCloudUser, kCompanyName, path, true));
    QSqlQuery q(fx->local());
    QVERIFY(q.exec("SELECT * FROM fiche"));
    QVERIFY(q.next());
    // DELETE does not set the id counter back, so a greater id shows that the import did not reuse
    // the one in the file.
    QVERIFY(q.value("idFiche").toUInt() > id); // a new record

    // Start from the exported values and lay the importer's identity over them. Whatever is not
    // replaced below must come back unchanged.
    QVariantMap expected = card.localRow();
    expected["idUser"] = kUser;
    expected["idCloudUser1"] = kCloudUser;
    expected["idCloudSociete"] = kCompany;
    expected["avancement"] = 0u;
    // States 1, 2 and 4 take this branch: the copy starts again at 0 but is marked with send 2 and
    // keeps its second user and company. A record in preparation loses both.
    if (avancement != 0) {
        expected["idCloudFiche"] = 4294967294u;
        expected["send"] = 2u;
    } else {
        expected["idCloudUser2"] = 0u;
        expected["nom_societe2"] = QString();
        expected["idCloudSociete2"] = 0u;
        // A record still in preparation becomes the importer's own, unless a lab fetched it.
        expected["idCloudFiche"] = send ? 4294967294u : 0u;
        // Only a draft that was never fetched takes the importer's company name. With send at 1
        // the exporter's name stays.
        if (send == 0)
            expected["nom_societe1"] = kCompanyName;
    }
    const QStringList bad = FicheFixture::mismatches(expected, q.record());
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(", ")));
    QVERIFY(!q.next());
}

void TestExport::fileLayoutReadIndependently()
{
    FicheSeed card = awkwardCard();
    card.avancement = 2;
    card.send = 1;
    card.idCloudFiche = 4321;
    card.note_realisation = QStringLiteral(""); // an empty text: a field of 16 bytes, not NULL
    const QString path = exportCard(card, freshFolder("layout"));
    QVERIFY(!path.isEmpty());

    bool ok = false;
    const QList<Line> lines = parseRecordFile(readAll(path), &ok);
    QVERIFY(ok);
    QCOMPARE(lines.size(), 1);
    const Line& line = lines.first();
    QCOMPARE(line.size(), 38);

    QVariantMap values = card.localRow();
    // The file does not show 4321: the export already writes the replaced cloud id and send 2, so
    // the expected values are changed in the same way.
    values["idCloudFiche"] = 4294967294u; // exported after it left preparation
    values["send"] = 2u;
    const QStringList columns = FicheFixture::localColumns();
    const QByteArray key = foldKey(kKey.toUtf8());
    for (int i = 0; i < 38; ++i) {
        const QString column = columns[i];
        // The seed has no idFiche, because the server assigns it on insert. A null there says
        // nothing about the file, so that field is only checked for being above 0.
        if (column != "idFiche" && values.value(column).isNull()) {
            QVERIFY2(!line[i].has_value(), qPrintable(column)); // NULL gives "\N"
            continue;
        }
        QVERIFY2(line[i].has_value(), qPrintable(column));
        const QByteArray cipher = *line[i];
        const Field plain = aesDecrypt(cipher, key);
        QVERIFY2(plain.has_value(), qPrintable(column));
        // Padding always adds at least one byte, so the size goes up to the next multiple of 16: 0
        // and 15 bytes give 16, and 16 bytes give 32. An empty text thus takes 16 bytes and cannot
        // be confused with NULL.
        QCOMPARE(cipher.size(), 16 * (plain->size() / 16 + 1));
        if (column == "idFiche")
            QVERIFY(plain->toUInt() > 0);
        else
            QVERIFY2(*plain == textForm(values.value(column)), qPrintable(column));
    }
    // These two compare with values written out here, so they do not depend on textForm() being
    // right.
    QCOMPARE(*aesDecrypt(*line[35], key), QByteArray("1.20100"));
    QCOMPARE(*aesDecrypt(*line[13], key), card.nom.toUtf8()); // 4-byte character kept

    // A NULL column is a NULL field ("\N").
    QVERIFY(fx->execLocal("UPDATE fiche SET photo_prothese = NULL"));
    const uint id = fx->scalarLocal("SELECT idFiche FROM fiche").toUInt();
    const QString folder = freshFolder("layout-null");
    QVERIFY(sql->saveficheUser(folder, card.idUser, id, 2, "Nul"));
    const QByteArray bytes = readAll(folder + "/" + files(folder).value(0));
    QVERIFY(bytes.contains("\t\\N\t"));
    const QList<Line> nullLines = parseRecordFile(bytes, &ok);
    QVERIFY(ok);
    QVERIFY(!nullLines.value(0).value(27).has_value());
}

void TestExport::keyStaysOutOfLogAndStatements()
{
    // The server's own record of the statements, when its administrator can be reached.
    QSqlDatabase admin = adminConnection(fx->bddFolder());
    const QString generalLog = fx->bddFolder() + "/general-export-test.log";
    // Statements left in the file by an earlier run would be counted with those of this one.
    QFile::remove(generalLog);
    bool serverLog = false;
    if (admin.isOpen()) {
        QSqlQuery a(admin);
        // Target and file are set before logging is switched on, so the statements go to this file
        // from the start. If one of the three steps is refused, only the program's own log is
        // checked.
        serverLog = a.exec("SET GLOBAL log_output = 'FILE'")
                    && a.exec("SET GLOBAL general_log_file = '" + generalLog + "'")
                    && a.exec("SET GLOBAL general_log = 1");
    }

    DbFixture::LogCapture log;
    const FicheSeed card = awkwardCard();
    const QString path = exportCard(card, freshFolder("key"));
    QVERIFY(!path.isEmpty());
    QVERIFY(fx->execLocal("DELETE FROM fiche"));
    QVERIFY(sql->loadficheUser(kCompany, kUser, kCloudUser, kCompanyName, path, false));
    // A failing statement is logged, with the variables only: a name longer than its column, in
    // a line of our own writing.
    bool ok = false;
    Line line = parseRecordFile(readAll(path), &ok).value(0);
    QVERIFY(ok && line.size() == 38);
    // The 300 letters are encrypted with the right key, so the field decrypts well and it is the
    // INSERT that fails, on the length of the name.
    line[13] = aesEncrypt(QByteArray(300, 'a'), foldKey(kKey.toUtf8()));
    const QString junk = fx->home().path() + "/trop long.file-user-TOVIK";
    QVERIFY(writeAll(junk, writeLine(line)));
    QVERIFY(!sql->loadficheUser(kCompany, kUser, kCloudUser, kCompanyName, junk, false));
    // These two lines prove that the failing statement was logged, and with @k in place of the
    // key. On an empty log the search below would pass without showing anything.
    QVERIFY(log.contains("INSERT INTO fiche"));
    QVERIFY(log.contains("AES_DECRYPT(f3, @k)"));
    for (const QString& line : log.lines())
        QVERIFY2(!line.contains(kKey), qPrintable(line));
    QCOMPARE(SQL_tools::maskExportKey("x " + kKey + " y"), QString("x ***** y"));

    if (!serverLog) {
        qWarning("the local server's general log is not reachable here: statement texts of"
                 " the server not checked");
        return;
    }
    QSqlQuery a(admin);
    // Switched off before the file is read, so the text no longer grows and the server does not go
    // on logging after the test.
    QVERIFY(a.exec("SET GLOBAL general_log = 0"));
    const QString text = QString::fromUtf8(readAll(generalLog));
    QFile::remove(generalLog);
    // Makes sure that the log covers the export, the import and the handing over of the key before
    // the absence of the key is taken to mean something.
    QVERIFY(text.contains("INTO OUTFILE"));
    QVERIFY(text.contains("LOAD DATA INFILE"));
    QVERIFY(text.contains("SET @k = ?"));
    // Every statement text the program sends (plain queries and prepared texts) holds only
    // the variable; the bound value appears only where the server expands an execution.
    int executions = 0;
    for (const QString& entry : text.split('\n')) {
        if (!entry.contains(kKey))
            continue;
        // The server logs the execution of a prepared statement with its bound values filled in.
        // The key may therefore appear in an Execute entry of SET @k, and in no other line.
        QVERIFY2(entry.contains("Execute\t") && entry.contains("SET @k = "), qPrintable(entry));
        ++executions;
    }
    // Reported but not required: a log without a single expanded execution passes too.
    qInfo("bound key seen in %d expanded executions of the general log", executions);
}

void TestExport::exportRefusals()
{
    // Stay inside one minute, so that the second export gets the same file name.
    while (QTime::currentTime().second() > 50)
        QTest::qWait(1000);
    // Records notices through the whole test. The count is 1 after the name clash and still 1 at
    // the end, so the later refusals show no notice.
    NoticeRecorder notices;
    const QString folder = freshFolder("refus");
    FicheSeed card = awkwardCard();
    uint id = 0;
    const QString first = exportCard(card, folder, &id);
    QVERIFY(!first.isEmpty());
    const QByteArray firstBytes = readAll(first);

    // A clash of names has to be refused without overwriting: the first file must keep its bytes.
    QVERIFY(!sql->saveficheUser(folder, card.idUser, id, 0, card.nom + " " + card.prenom));
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.last().title, QString("Erreur"));
    QCOMPARE(notices.last().text,
             QString("Cette fiche a déjà été exportée il y a moins d'une minute. Veuillez attendre "
                     "une minute pour l'exporter à nouveau ou changer de dossier d'export."));
    QCOMPARE(files(folder).size(), 1);
    QCOMPARE(readAll(first), firstBytes);

    // Into another folder it goes.
    const QString other = freshFolder("refus/autre");
    QVERIFY(sql->saveficheUser(other, card.idUser, id, 0, card.nom));
    QCOMPARE(files(other).size(), 1);

    // Nothing to write is a failure, and leaves no file: another user's record, a record
    // without version, a record that does not exist.
    const QString empty = freshFolder("vide");
    QVERIFY(!sql->saveficheUser(empty, card.idUser + 1, id, 0, "Autre"));
    QVERIFY(fx->execLocal("UPDATE fiche SET version = NULL WHERE idFiche = ?", {id}));
    QVERIFY(!sql->saveficheUser(empty, card.idUser, id, 0, "Sans version"));
    // init() emptied the table and one record was inserted since, so id + 100 does not exist.
    QVERIFY(!sql->saveficheUser(empty, card.idUser, id + 100, 0, "Absent"));
    QCOMPARE(files(empty), QStringList());
    QCOMPARE(notices.count(), 1);
}

// ---- Import tests ----------------------------------------------------------------------

void TestExport::damagedRecordRefused_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("description");
    const QString lambdas = "Lambda data truncated on loadficheUser.";
    const QString lengths = "Contour or calibration data invalid on loadficheUser.";
    // Uncompressed, the measurement is 1,920,000 bytes: 400 rows of 400 pixels, 12 bytes per
    // pixel.
    QByteArray planes = qUncompress(FicheSeed().carteDent());
    // Cut but compressed again properly, so only the length after unpacking gives the damage away.
    QTest::newRow("planes short") << "carte_dent" << qCompress(planes.left(1'000'000)) << lambdas;
    QByteArray zeroRow = planes;
    for (int px = 0; px < 400; ++px) { // row 123, band 3
        // Bands take two bytes each, so band 3 lies at offsets 4 and 5 of a pixel. The size stays
        // right, and one zero row in one band must be enough for a refusal.
        zeroRow[(123 * 400 + px) * 12 + 4] = 0;
        zeroRow[(123 * 400 + px) * 12 + 5] = 0;
    }
    QTest::newRow("one zero row") << "carte_dent" << qCompress(zeroRow) << lambdas;
    // qCompress() puts the unpacked size in four bytes, highest first, ahead of the stream. 1,000
    // is 0x000003e8, and the new first byte makes it 0x7f0003e8.
    QByteArray lying = qCompress(planes.left(1000));
    lying[0] = '\x7f'; // announces about 2 GB
    QTest::newRow("size header lies") << "carte_dent" << lying << lambdas;
    QByteArray shortStream = qCompress(planes.left(1000));
    // 0x001d4c00 is 1,920,000, the size a sound measurement has. A check of the header alone would
    // accept it, so the unpacked bytes have to be looked at.
    shortStream[0] = '\x00'; // announces 1,920,000 bytes, holds 1,000
    shortStream[1] = '\x1d';
    shortStream[2] = '\x4c';
    shortStream[3] = '\x00';
    QTest::newRow("stream shorter than header") << "carte_dent" << shortStream << lambdas;
    QTest::newRow("planes not compressed") << "carte_dent" << planes.left(5000) << lambdas;
    QTest::newRow("planes missing") << "carte_dent" << QByteArray() << lambdas;
    // The contour and calibration cases are reported with a message of their own, apart from the
    // measurement cases above.
    QTest::newRow("contour short") << "typeContour" << QByteArray(100, '\1') << lengths;
    QTest::newRow("calibration short") << "matrice_calibration" << QByteArray(219, '\1') << lengths;
}

void TestExport::damagedRecordRefused()
{
    DB_REQUIRE_CLOUD(*fx);
    QFETCH(QString, column);
    QFETCH(QByteArray, value);
    QFETCH(QString, description);
    FicheSeed card = awkwardCard();
    QVariantMap row = card.localRow();
    // The damage goes into the row before the export, so the file itself is well formed and
    // properly encrypted. Only the import's look at the content can find it.
    row[column] = value;
    const uint id = fx->insertLocal("fiche", row);
    QVERIFY(id);
    const QString folder = freshFolder("abime");
    QVERIFY(sql->saveficheUser(folder, card.idUser, id, 0, "Abime"));
    QVERIFY(fx->execLocal("DELETE FROM fiche"));

    NoticeRecorder notices;
    QVERIFY(
        !sql->loadficheUser(kCompany, kUser, kCloudUser, kCompanyName, folder + "/" + files(folder).value(0), true));
    QCOMPARE(rowCount(), 0);
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.last().title, QString("Import impossible"));
    QCOMPARE(notices.last().text, QString("La fiche est corrompue. Import impossible."));

    // The refusal must leave exactly one row in the cloud's log. Its error number is read but not
    // compared.
    QSqlQuery q(fx->cloud());
    QVERIFY(q.exec("SELECT errorNumber, type, description, data FROM log"));
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), QString("dataCorruption"));
    QCOMPARE(q.value(2).toString(), description);
    // The report carries the company login and nothing of the record itself.
    QCOMPARE(q.value(3).toByteArray(), ("loginSociete:" + DbFixture::cloudLogin()).toUtf8());
    QVERIFY(!q.next());
}

void TestExport::wrongKeyRefused()
{
    DB_REQUIRE_CLOUD(*fx);
    const QString path = exportCard(awkwardCard(), freshFolder("cle"));
    QVERIFY(!path.isEmpty());
    QVERIFY(fx->execLocal("DELETE FROM fiche"));
    DbFixture::setSetting("Export/fileKey", "autre");
    // Fields that do not decrypt come back NULL: the load fails, or the record is refused.
    QVERIFY(!sql->loadficheUser(kCompany, kUser, kCloudUser, kCompanyName, path, false));
    QCOMPARE(rowCount(), 0);
    DbFixture::setSetting("Export/fileKey", kKey);
    // The same file imports once the key is back, so the refusal came from the key alone.
    QVERIFY(sql->loadficheUser(kCompany, kUser, kCloudUser, kCompanyName, path, false));
    QCOMPARE(rowCount(), 1);
}

void TestExport::majorVersion_data()
{
    // What counts is the major number. Against 1.201, a record of 1.9 is accepted although it is
    // newer, and 2.0 is refused.
    QTest::addColumn<float>("version");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("1.9 in 1.201") << 1.9f << true;
    // Sits just below the limit: rounding instead of cutting would turn it into 2 and refuse it.
    QTest::newRow("1.99999 in 1.201") << 1.99999f << true;
    QTest::newRow("0.5 in 1.201") << 0.5f << true;
    QTest::newRow("2.0 in 1.201") << 2.0f << false;
}

void TestExport::majorVersion()
{
    QFETCH(float, version);
    QFETCH(bool, accepted);
    if (fx->cloudOk())
        fx->clearCloud({"log"});
    FicheSeed card = awkwardCard();
    card.version = version;
    const QString path = exportCard(card, freshFolder("version"));
    QVERIFY(!path.isEmpty());
    QVERIFY(fx->execLocal("DELETE FROM fiche"));
    NoticeRecorder notices;
    QCOMPARE(sql->loadficheUser(kCompany, kUser, kCloudUser, kCompanyName, path, true), accepted);
    QCOMPARE(rowCount(), accepted ? 1 : 0);
    QCOMPARE(notices.count(), accepted ? 0 : 1);
    if (!accepted) {
        QCOMPARE(notices.last().title, QString("Import impossible"));
        // The message shows only the major numbers, so 2.0 and 1.201 appear as 2 and 1.
        QCOMPARE(notices.last().text, QString("Impossible d'importer la fiche car sa version (2) est supérieure à "
                                              "celle du logiciel (1). Veuillez mettre à jour votre logiciel."));
    }
    if (fx->cloudOk()) // a newer record is no damage: nothing reported
        QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM log").toInt(), 0);
}

void TestExport::damagedFileStoresNothing_data()
{
    // The number selects a case of the switch in damagedFileStoresNothing(). 3 has no case there
    // and leaves the bytes empty.
    QTest::addColumn<int>("damage");
    QTest::addColumn<QString>("text");
    const QString damaged = "Le fichier est incomplet ou endommagé : aucune fiche n'a été importée.";
    const QString several = "Le fichier contient plusieurs fiches alors qu'un fichier de fiche n'en contient qu'une : "
                            "aucune fiche n'a été importée.";
    const QString corrupted = "La fiche est corrompue. Import impossible.";
    QTest::newRow("cut at a third") << 0 << damaged;
    QTest::newRow("cut in half") << 1 << damaged;
    QTest::newRow("last line feed missing") << 2 << damaged;
    QTest::newRow("empty") << 3 << damaged;
    QTest::newRow("garbage") << 4 << damaged;
    QTest::newRow("bytes flipped in the first field") << 5 << damaged;
    // The line still has its shape here, and it is the content of the measurement that is found
    // damaged, hence the other message.
    QTest::newRow("bytes flipped in the measurement") << 6 << corrupted;
    QTest::newRow("one block changed in the order note") << 7 << damaged;
    QTest::newRow("a field missing") << 8 << damaged;
    QTest::newRow("a field too many") << 9 << damaged;
    QTest::newRow("two records") << 10 << several;
    // The number of records decides the message, even though the second line is damaged as well.
    QTest::newRow("one good and one damaged line") << 11 << several;
}

// A file that is not one whole sound record stores nothing, keeps every row as it was and
// says why.
void TestExport::damagedFileStoresNothing()
{
    DB_REQUIRE_CLOUD(*fx);
    QFETCH(int, damage);
    QFETCH(QString, text);
    const QString path = exportCard(awkwardCard(), freshFolder("endommage"));
    QVERIFY(!path.isEmpty());
    const QByteArray sound = readAll(path);
    // The table holds a record of its own.
    FicheSeed other = awkwardCard();
    other.nom = "Déjà là";
    QVERIFY(fx->execLocal("DELETE FROM fiche"));
    QVERIFY(fx->insertLocal("fiche", other.localRow()));
    const QString before = tableState();

    QByteArray bytes;
    switch (damage) {
    case 0:
        bytes = sound.left(sound.size() / 3);
        break;
    case 1:
        bytes = sound.left(sound.size() / 2);
        break;
    case 2:
        // All fields are whole and only the closing line feed is gone. The file must still be
        // refused, as it no longer ends like a complete one.
        bytes = sound.chopped(1);
        break;
    case 4: {
        bytes.resize(sound.size());
        // A simple generator with a fixed start: the multiplication wraps at 32 bits and the top
        // byte is used. The garbage is thus the same on every run and as long as the sound file.
        quint32 x = 12345;
        for (char& c : bytes)
            c = char((x = x * 1664525u + 1013904223u) >> 24);
        break;
    }
    case 5:
        bytes = flipped(sound, 0, 8);
        break;
    case 6:
        bytes = fieldFlipped(sound, 0, 28);
        break;
    case 7:
        bytes = blockFlipped(sound, 0, 19, 0);
        break;
    case 8:
        // Leaves 37 fields instead of 38, while the next case repeats the last field to make 39.
        bytes = rewritten(sound, [](QList<Line>& lines) { lines[0].removeLast(); });
        break;
    case 9:
        bytes = rewritten(sound, [](QList<Line>& lines) { lines[0] << lines[0].last(); });
        break;
    case 10:
        bytes = sound + sound;
        break;
    case 11:
        bytes = sound + fieldFlipped(sound, 0, 28);
        break;
    default:
        break;
    }
    // Makes sure that the chosen damage really changed the bytes, since a sound file would be
    // imported.
    QVERIFY(bytes != sound);
    const QString file = fx->home().path() + "/endommagé.file-user-TOVIK";
    QVERIFY(writeAll(file, bytes));

    NoticeRecorder notices;
    QVERIFY(!sql->loadficheUser(kCompany, kUser, kCloudUser, kCompanyName, file, true));
    QCOMPARE(tableState(), before);
    QCOMPARE(rowCount(), 1);
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.last().title, QString("Import impossible"));
    QCOMPARE(notices.last().text, text);
    // Only a damaged measurement is reported to the cloud.
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM log").toInt(), damage == 6 ? 1 : 0);

    // The sound file still imports, once.
    QVERIFY(sql->loadficheUser(kCompany, kUser, kCloudUser, kCompanyName, path, true));
    // The record that was there from the start plus the imported one.
    QCOMPARE(rowCount(), 2);
}

void TestExport::emptyOrMissingFile()
{
    DbFixture::LogCapture log;
    const QString empty = fx->home().path() + "/vide.file-user-TOVIK";
    QVERIFY(writeAll(empty, QByteArray()));
    QVERIFY(!sql->loadficheUser(kCompany, kUser, kCloudUser, kCompanyName, empty, true));
    QVERIFY(!sql->loadficheUser(kCompany, kUser, kCloudUser, kCompanyName,
                                fx->home().path() + "/absent.file-user-TOVIK", true));
    // A folder given as the file: the path exists but cannot be read as a file.
    QVERIFY(!sql->loadficheUser(kCompany, kUser, kCloudUser, kCompanyName, fx->home().path(), true));
    QCOMPARE(rowCount(), 0);
}

void TestExport::todayFormatImports_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<uint>("which");
    QTest::newRow("in preparation") << "draft.file-user-TOVIK" << 1u;
    QTest::newRow("shipped by a laboratory") << "shipped.file-user-TOVIK" << 3u;
}

// Files written by the writers of before the whole-file checks import exactly as they did.
void TestExport::todayFormatImports()
{
    QFETCH(QString, file);
    QFETCH(uint, which);
    // The stored files use the default key, so the test's own one is cleared for this load. If the
    // test stops early, init() still sets the key again for the next one.
    DbFixture::setSetting("Export/fileKey", QVariant()); // the default key
    QVERIFY(sql->loadficheUser(kCompany, kUser, kCloudUser, kCompanyName, todayFixture(file), true));
    QSqlQuery q(fx->local());
    QVERIFY(q.exec("SELECT * FROM fiche"));
    QVERIFY(q.next());
    QVariantMap expected = todayRecord(which);
    expected["idUser"] = kUser;
    expected["idCloudUser1"] = kCloudUser;
    expected["idCloudSociete"] = kCompany;
    expected["avancement"] = 0u;
    // The rules are those of roundTrip(): the draft becomes the importer's own, while the shipped
    // record keeps its second user and company and gets the replaced cloud id.
    if (which == 1) {
        expected["idCloudFiche"] = 0u;
        expected["idCloudUser2"] = 0u;
        expected["nom_societe2"] = QString();
        expected["idCloudSociete2"] = 0u;
        expected["nom_societe1"] = kCompanyName;
    } else {
        expected["idCloudFiche"] = 4294967294u;
        expected["send"] = 2u;
    }
    const QStringList bad = FicheFixture::mismatches(expected, q.record());
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(", ")));
    QVERIFY(!q.next());
    DbFixture::setSetting("Export/fileKey", kKey);
}

void TestExport::receivedOrderCopy()
{
    FicheSeed card = awkwardCard();
    // The roles are turned round here: the local user is the laboratory that received the order,
    // so this installation's ids stand on the second side of the record.
    card.idUser = kUser;
    card.avancement = 2;
    card.send = 1;
    card.idCloudFiche = 8800;
    card.idCloudUser2 = kCloudUser;
    card.idCloudSociete2 = kCompany;
    card.nom_societe2 = kCompanyName;
    const uint id = fx->insertLocal("fiche", card.localRow());
    QVERIFY(id);
    const QString path = freshFolder("commandes acceptées/l'ordre") + "/patientFile.file-user-TOVIK";

    // As the main window runs it: a pool job.
    QVERIFY(sql->run([&]() { return sql->saveFicheExport(path, id, 8800, "8800", ""); }).result());
    bool ok = false;
    const QList<Line> lines = parseRecordFile(readAll(path), &ok);
    QVERIFY(ok);
    QCOMPARE(lines.size(), 1);
    const QByteArray key = foldKey(kKey.toUtf8());
    // Counts fields from 1, so field(14) reads index 13, the name. The field must not be NULL and
    // must decrypt, because both results are dereferenced without a test.
    const auto field = [&](int n) { return *aesDecrypt(*lines[0][n - 1], key); };
    QCOMPARE(field(2), QByteArray("8800"));
    QCOMPARE(field(3), QByteArray("1"));
    QCOMPARE(field(5), QByteArray::number(kCloudUser));
    QCOMPARE(field(8), QByteArray());
    QCOMPARE(field(10), QByteArray("0"));
    // The names passed to saveFicheExport() take the place of the record's own: "8800" and an
    // empty first name instead of those of the card.
    QCOMPARE(field(14), QByteArray("8800"));
    QCOMPARE(field(15), QByteArray());

    // The caller's names as they are; an existing file is not overwritten.
    QVERIFY(QFile::remove(path));
    // The lambda captures by reference, which holds because result() waits for the job before the
    // statement ends.
    QVERIFY(sql->run([&]() { return sql->saveFicheExport(path, id, 8800, "Dupont l'Ancien", "Zoë 🦷"); }).result());
    const QList<Line> named = parseRecordFile(readAll(path), &ok);
    QCOMPARE(*aesDecrypt(*named[0][13], key), QString("Dupont l'Ancien").toUtf8());
    QCOMPARE(*aesDecrypt(*named[0][14], key), QString("Zoë 🦷").toUtf8());
    // The file is left in place this time, so the next export to the same path must fail and keep
    // these bytes.
    const QByteArray before = readAll(path);
    QVERIFY(!sql->run([&]() { return sql->saveFicheExport(path, id, 8800, "x", "y"); }).result());
    QCOMPARE(readAll(path), before);

    // A first name handed over as a default string is the encrypted empty text, not NULL, and
    // the file imports with an empty first name; so does a default company name.
    QVERIFY(QFile::remove(path));
    QVERIFY(sql->run([&]() { return sql->saveFicheExport(path, id, 8800, "8800", QString()); }).result());
    const QList<Line> unnamed = parseRecordFile(readAll(path), &ok);
    QVERIFY(ok);
    QVERIFY(unnamed[0][14].has_value());
    QCOMPARE(*aesDecrypt(*unnamed[0][14], key), QByteArray());
    QVERIFY(fx->execLocal("DELETE FROM fiche"));
    // The company name is a null string on purpose: the last count below requires that no company
    // name arrives as NULL.
    QVERIFY(sql->loadficheUser(kCompany, kUser, kCloudUser, QString(), path, false));
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche WHERE prenom = '' AND nom = '8800'").toInt(), 1);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche WHERE nom_societe1 IS NULL OR nom_societe2 IS NULL").toInt(),
             0);

    // Another cloud id: nothing to write, a failure, no file.
    const QString none = freshFolder("aucune") + "/patientFile.file-user-TOVIK";
    // The record exists but its cloud id is 8800. The local id alone is not enough, both must
    // match.
    QVERIFY(!sql->run([&]() { return sql->saveFicheExport(none, id, 8801, "x", "y"); }).result());
    QVERIFY(!QFile::exists(none));
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
