// Record export files: one case record per line, every field encrypted by the local server.
//
// The server may write and read files only in its exchange folder (secure_file_priv). An export
// has the server write a file of a name of our own there, then copies it to the folder the user
// chose; an import copies the user's file in first. The statements that name the file carry no
// value from outside: the key, the ids and the names go through session variables set by one
// prepared statement, and the variables are cleared again when the operation ends.

#include "sql_tools.h"

#include "comparatorrecords.h"
#include "compression.h"
#include "datasettings.h"
#include "fichecolumns.h"
#include "image.h"
#include "notice.h"
#include "poolconnection.h"
#include "recordfile.h"
#include "safepath.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>
#include <QVector>

#include <cmath>

namespace {

using RecordFile::Copy;
using RecordFile::ExchangeFile;
using RecordFile::SessionVariables;
using RecordFile::copyToNewFile;
using RecordFile::execText;

// The key of the files written so far; only the setting overrides it.
const char* const kDefaultExportKey = "hUe5w";

// idCloudFiche of a record that arrived by file after it had left preparation (-2 unsigned).
const char* const kImportMark = "4294967294";

const QString kExtension = QStringLiteral(".file-user-TOVIK");

constexpr int kContourBytes = Analysis::ContourRecordSize;
constexpr int kCalibrationBytes = Analysis::CalibrationColumnSize;

// How a column is turned into text on writing and converted back on reading.
enum class Form { Text, Bytes };
enum class Read { Unsigned, Signed, Char, DateTime, Binary, Decimal };

struct Column
{
    const char* name;
    Form form;
    Read read;
};

// How each column of the local table `fiche` is written, in the order of the fields of a line.
constexpr Column kColumns[] = {
    {"idFiche", Form::Text, Read::Unsigned},
    {"idCloudFiche", Form::Text, Read::Unsigned},
    {"send", Form::Text, Read::Unsigned},
    {"idUser", Form::Text, Read::Unsigned},
    {"idCloudUser2", Form::Text, Read::Unsigned},
    {"idCloudUser1", Form::Text, Read::Unsigned},
    {"nom_societe1", Form::Text, Read::Char},
    {"nom_societe2", Form::Text, Read::Char},
    {"idCloudSociete", Form::Text, Read::Unsigned},
    {"idCloudSociete2", Form::Text, Read::Unsigned},
    {"date_creation", Form::Text, Read::DateTime},
    {"date_modif", Form::Text, Read::DateTime},
    {"dateDeliver", Form::Text, Read::DateTime},
    {"nom", Form::Text, Read::Char},
    {"prenom", Form::Text, Read::Char},
    {"avancement", Form::Text, Read::Unsigned},
    {"id_dent", Form::Text, Read::Unsigned},
    {"exigence", Form::Text, Read::Unsigned},
    {"exigenceTrans", Form::Text, Read::Signed},
    {"note_commande", Form::Text, Read::Char},
    {"note_realisation", Form::Text, Read::Char},
    {"sexe_age", Form::Text, Read::Unsigned},
    {"listeDents", Form::Bytes, Read::Binary},
    {"typeContour", Form::Bytes, Read::Binary},
    {"typeMoignon", Form::Text, Read::Char},
    {"couleurMoignon", Form::Text, Read::Char},
    {"photo_dent", Form::Bytes, Read::Binary},
    {"photo_prothese", Form::Bytes, Read::Binary},
    {"carte_dent", Form::Bytes, Read::Binary},
    {"matrice_calibration", Form::Bytes, Read::Binary},
    {"contexte1", Form::Bytes, Read::Binary},
    {"contexte2", Form::Bytes, Read::Binary},
    {"contexte3", Form::Bytes, Read::Binary},
    {"contexte4", Form::Bytes, Read::Binary},
    {"typeCommande", Form::Bytes, Read::Binary},
    {"version", Form::Text, Read::Decimal},
    {"VARCHAR1", Form::Text, Read::Char},
    {"isIntensityLambdas", Form::Text, Read::Signed},
};
constexpr int kColumnCount = int(sizeof kColumns / sizeof kColumns[0]);
static_assert(kColumnCount == FicheColumns::LOCAL_COUNT, "a record line has a field per column");

constexpr bool sameName(const char* a, const char* b)
{
    return *a == *b && (*a == '\0' || sameName(a + 1, b + 1));
}

constexpr bool columnsInTableOrder()
{
    for (int i = 0; i < kColumnCount; ++i)
        if (!sameName(kColumns[i].name, FicheColumns::LOCAL[i]))
            return false;
    return true;
}
static_assert(columnsInTableOrder(), "the fields of a line follow the columns of the table");

// Positions in the line.
enum Position {
    P_idFiche = 0,
    P_idCloudFiche = 1,
    P_send = 2,
    P_idUser = 3,
    P_idCloudUser2 = 4,
    P_idCloudUser1 = 5,
    P_nom_societe2 = 7,
    P_idCloudSociete = 8,
    P_idCloudSociete2 = 9,
    P_nom = 13,
    P_prenom = 14,
    P_avancement = 15
};

QString logLine(const QSqlQuery& query)
{
    return SQL_tools::keyMaskedError(query);
}

bool execPrepared(QSqlQuery& query)
{
    return SQL_tools::execKeyed(query);
}

// The driver asks for "utf8" (three-byte) when the client library reports a version number
// of its own: a patient name with an emoji would not survive the names bound here.
void fourByteCharacters(QSqlDatabase db)
{
    QSqlQuery q(db);
    execText(q, QStringLiteral("SET NAMES utf8mb4"));
}

void showBox(const QString& title, const QString& text)
{
    Notices::tell(Notice::Plain, title, text);
}

// The user's file goes in under the exchange file's name: its own name never reaches the server.
bool copyIntoExchange(const QString& path, const ExchangeFile& file)
{
    if (!QFileInfo(path).isFile()) {
        qWarning().noquote() << "Record file: not a file:" << path;
        return false;
    }
    return copyToNewFile(path, file.path()) == Copy::Ok;
}

} // namespace

QString SQL_tools::exportFileKey()
{
    QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    const QString key = settings.value(QStringLiteral("Export/fileKey")).toString();
    return key.isEmpty() ? QString::fromLatin1(kDefaultExportKey) : key;
}

QString SQL_tools::maskExportKey(QString text)
{
    const QString key = exportFileKey();
    if (!key.isEmpty())
        text.replace(key, QString(key.size(), QLatin1Char('*')));
    return text;
}

QString SQL_tools::exportFileLabel(const QString& label, const QString& fallback)
{
    const QString decomposed = label.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const ushort u = c.unicode();
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        // Tabs, line feeds and the like are white space too, but no file name should hold them.
        const bool blank = c.isSpace() && c.category() != QChar::Other_Control;
        if (letter || blank)
            out.append(c);
    }
    return out.isEmpty() ? fallback : out;
}

QString SQL_tools::exchangeFolder()
{
    QSqlQuery q(localDb());
    if (!execText(q, QStringLiteral("SELECT @@GLOBAL.secure_file_priv")) || !q.next())
        return QString();
    const QVariant v = q.value(0);
    if (v.isNull()) {
        qWarning() << "Record file: the local server may not read or write files";
        return QString();
    }
    QString folder = v.toString();
    if (folder.isEmpty()) {
        // Unrestricted server: keep to the exchange folder of the installation all the same.
        folder = DataSettings::bddFolder() + QStringLiteral("/exchange");
        QDir().mkpath(folder);
    }
    return QDir::cleanPath(folder);
}

QString SQL_tools::exchangeFileLiteral(const QString& path)
{
    for (const QChar c : path)
        if (c.category() == QChar::Other_Control)
            return QString();
    QSqlQuery q(localDb());
    bool backslashEscapes = true;
    if (execText(q, QStringLiteral("SELECT @@SESSION.sql_mode")) && q.next())
        backslashEscapes = !q.value(0).toString().contains(QStringLiteral("NO_BACKSLASH_ESCAPES"));
    QString s = path;
    if (backslashEscapes)
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

bool SQL_tools::setSessionVariables(const QList<QPair<QString, QVariant>>& values)
{
    if (values.isEmpty())
        return true;
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    QStringList parts;
    for (const auto& v : values) {
        if (!identifier.match(v.first).hasMatch()) {
            qWarning() << "Record file: refused session variable name";
            return false;
        }
        parts << QLatin1Char('@') + v.first + QStringLiteral(" = ?");
    }
    QSqlQuery q(localDb());
    if (!q.prepare(QStringLiteral("SET ") + parts.join(QStringLiteral(", ")))) {
        qWarning().noquote() << logLine(q);
        return false;
    }
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i].second);
    return execPrepared(q);
}

QString SQL_tools::recordFileFields(const QMap<int, QString>& replaced)
{
    QStringList fields;
    for (int i = 0; i < kColumnCount; ++i) {
        const QString value = replaced.value(i, QLatin1String(kColumns[i].name));
        const char* charset = kColumns[i].form == Form::Bytes ? "latin1" : "utf8mb4";
        fields << QStringLiteral("AES_ENCRYPT(CONVERT(%1 USING %2), @k)")
                      .arg(value, QLatin1String(charset));
    }
    return fields.join(QStringLiteral(", "));
}

QString SQL_tools::recordFileVariables()
{
    QStringList vars;
    for (int i = 1; i <= kColumnCount; ++i)
        vars << QStringLiteral("@f%1").arg(i);
    return QLatin1Char('(') + vars.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString SQL_tools::recordFileDecrypt(int position)
{
    if (position < 0 || position >= kColumnCount)
        return QStringLiteral("NULL");
    const QString field = QStringLiteral("AES_DECRYPT(@f%1, @k)").arg(position + 1);
    switch (kColumns[position].read) {
    case Read::Unsigned:
        return QStringLiteral("CONVERT(%1, UNSIGNED INTEGER)").arg(field);
    case Read::Signed:
        return QStringLiteral("CONVERT(%1, SIGNED INTEGER)").arg(field);
    // The same bytes as CONVERT(..., CHAR) on a utf8mb4 connection, whatever the connection.
    case Read::Char:
        return QStringLiteral("CONVERT(%1 USING utf8mb4)").arg(field);
    case Read::DateTime:
        return QStringLiteral("CONVERT(%1, DATETIME)").arg(field);
    case Read::Binary:
        return QStringLiteral("CONVERT(%1, BINARY)").arg(field);
    case Read::Decimal:
        return QStringLiteral("CONVERT(%1, DECIMAL(10,5))").arg(field);
    }
    return QStringLiteral("NULL");
}

// ---- Export of one record -------------------------------------------------------------

namespace {

enum class Written { Ok, Exists, Empty, Failed };

// Has the server write the line(s) of `select` (a SELECT ... FROM ... WHERE ... whose values
// are session variables) into a file of the exchange folder, and copies it to `target`.
Written writeRecordFile(SQL_tools* tools, const QString& select, const QString& target)
{
    ExchangeFile file(tools, "export");
    if (!file)
        return Written::Failed;
    const QString& literal = file.literal();
    QSqlQuery q(tools->localDb());
    if (!execText(q, select + QStringLiteral(" INTO OUTFILE ") + literal))
        return q.lastError().nativeErrorCode() == QLatin1String("1086") ? Written::Exists
                                                                        : Written::Failed;
    const int rows = q.numRowsAffected();
    if (rows < 1 || QFileInfo(file.path()).size() == 0) {
        qWarning() << "Record file: no record written";
        return Written::Empty;
    }
    switch (copyToNewFile(file.path(), target)) {
    case Copy::Ok:
        return Written::Ok;
    case Copy::Exists:
        return Written::Exists;
    case Copy::Failed:
        break;
    }
    return Written::Failed;
}

} // namespace

bool SQL_tools::saveficheUser(QString folder, uint idUser, uint idFiche, int mode, QString label)
{
    PoolConnections pool(this);
    fourByteCharacters(localDb());
    const QString suffix =
        QLatin1Char(' ') + QString::number(idFiche) + QLatin1Char(' ')
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd h-mm")) + kExtension;
    const QString name =
        RecordFile::fittedName(exportFileLabel(label, tr("Patient inconnu")), suffix);

    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << "Record file: cannot create the folder" << folder;
        return false;
    }
    const std::optional<QString> target = SafePath::join(folder, name);
    if (!target) {
        qWarning().noquote() << "Record file: refused file name" << name;
        return false;
    }

    Written written = Written::Exists;
    if (!QFileInfo(*target).exists() && !QFileInfo(*target).isSymLink()) {
        SessionVariables vars(this, {{QStringLiteral("k"), exportFileKey()},
                                     {QStringLiteral("id"), idFiche},
                                     {QStringLiteral("u"), idUser}});
        if (!vars)
            return false;
        QMap<int, QString> replaced;
        if (mode != 0) {
            replaced.insert(P_idCloudFiche, QLatin1String(kImportMark));
            replaced.insert(P_send, QStringLiteral("2"));
        } else {
            replaced.insert(P_idCloudUser2, QStringLiteral("0"));
            replaced.insert(P_nom_societe2, QStringLiteral("''"));
            replaced.insert(P_idCloudSociete2, QStringLiteral("0"));
        }
        written =
            writeRecordFile(this,
                            QStringLiteral("SELECT ") + recordFileFields(replaced)
                                + QStringLiteral(" FROM fiche WHERE idFiche = @id AND idUser = @u"
                                                 " AND version IS NOT NULL"),
                            *target);
    }
    if (written == Written::Exists) {
        qWarning().noquote() << "Record file: the file already exists:" << *target;
        showBox(tr("Erreur"),
                tr("Cette fiche a déjà été exportée il y a moins d'une minute. Veuillez attendre "
                   "une minute pour l'exporter à nouveau ou changer de dossier d'export."));
    }
    return written == Written::Ok;
}

bool SQL_tools::saveFicheExport(QString path, uint idFiche, uint idCloudFiche, QString nom,
                                QString prenom)
{
    PoolConnections pool(this);
    fourByteCharacters(localDb());
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !QDir().mkpath(path.left(slash))) {
        qWarning().noquote() << "Record file: cannot create the folder" << path.left(slash);
        return false;
    }
    SessionVariables vars(this, {{QStringLiteral("k"), exportFileKey()},
                                 {QStringLiteral("id"), idFiche},
                                 {QStringLiteral("cf"), idCloudFiche},
                                 {QStringLiteral("n"), nom},
                                 {QStringLiteral("p"), prenom}});
    if (!vars)
        return false;
    QMap<int, QString> replaced;
    replaced.insert(P_nom_societe2, QStringLiteral("''"));
    replaced.insert(P_idCloudSociete2, QStringLiteral("0"));
    replaced.insert(P_nom, QStringLiteral("@n"));
    replaced.insert(P_prenom, QStringLiteral("@p"));
    // One line: the record asked for, when it is the local copy of that cloud order.
    const Written written = writeRecordFile(
        this,
        QStringLiteral("SELECT ") + recordFileFields(replaced)
            + QStringLiteral(" FROM fiche WHERE idFiche = @id AND idCloudFiche = @cf"),
        path);
    if (written == Written::Exists)
        qWarning().noquote() << "Record file: the file already exists:" << path;
    return written == Written::Ok;
}

// ---- Import of one file ---------------------------------------------------------------

bool SQL_tools::loadficheUser(uint idCloudSociete, uint idUser, uint idCloudUser,
                              QString nomSociete, QString path, bool showMessages)
{
    PoolConnections pool(this);
    QSqlDatabase db = localDb();
    fourByteCharacters(db);
    ExchangeFile file(this, "import");
    if (!file || !copyIntoExchange(path, file))
        return false;

    uint first = 0;
    int rows = 0;
    {
        SessionVariables vars(this, {{QStringLiteral("k"), exportFileKey()},
                                     {QStringLiteral("u"), idUser},
                                     {QStringLiteral("cu"), idCloudUser},
                                     {QStringLiteral("cs"), idCloudSociete}});
        if (!vars)
            return false;
        const QMap<int, QString> owner{{P_idUser, QStringLiteral("@u")},
                                       {P_idCloudUser1, QStringLiteral("@cu")},
                                       {P_idCloudSociete, QStringLiteral("@cs")},
                                       {P_avancement, QStringLiteral("0")}};
        if (!RecordFile::loadLines(db, file.literal(), owner, &rows) || rows < 1)
            return false;
        // Same connection, right after the load: the first id of the lines just loaded.
        QSqlQuery last(db);
        if (!execText(last, QStringLiteral("SELECT LAST_INSERT_ID()")) || !last.next())
            return false;
        first = last.value(0).toUInt();
    }

    // The load holds the table's auto-increment lock to its end: its rows are the first
    // `rows` of this owner from `first` on, whatever another connection inserts meanwhile.
    QList<uint> ids;
    {
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("SELECT idFiche FROM fiche WHERE idFiche >= :first AND idUser = :idUser"
                           " AND idCloudUser1 = :idCloudUser AND idCloudSociete = :idCloudSociete"
                           " AND avancement = 0 ORDER BY idFiche LIMIT :rows"));
        q.bindValue(QStringLiteral(":first"), first);
        q.bindValue(QStringLiteral(":idUser"), idUser);
        q.bindValue(QStringLiteral(":idCloudUser"), idCloudUser);
        q.bindValue(QStringLiteral(":idCloudSociete"), idCloudSociete);
        q.bindValue(QStringLiteral(":rows"), rows);
        if (!execPrepared(q))
            return false;
        while (q.next())
            ids << q.value(0).toUInt();
    }

    bool allAccepted = !ids.isEmpty();
    bool damagedShown = false, versionShown = false;
    const int running = int(std::trunc(runningVersion()));
    for (const uint id : ids) {
        QSqlQuery send(db);
        send.prepare(QStringLiteral("SELECT send FROM fiche WHERE idFiche = :id"));
        send.bindValue(QStringLiteral(":id"), id);
        if (execPrepared(send) && send.next()) {
            QSqlQuery update(db);
            if (send.value(0).toUInt() != 0) {
                update.prepare(QStringLiteral("UPDATE fiche SET idCloudFiche = ")
                               + QLatin1String(kImportMark)
                               + QStringLiteral(" WHERE idFiche = :id"));
            } else {
                qDebug().noquote()
                    << "Import active fiche ; update user data  ; id = " + QString::number(id);
                update.prepare(QStringLiteral(
                    "UPDATE fiche SET idCloudFiche = 0, idUser = :idUser,"
                    " idCloudUser1 = :idCloudUser, nom_societe1 = :nom WHERE idFiche = :id"));
                update.bindValue(QStringLiteral(":idUser"), idUser);
                update.bindValue(QStringLiteral(":idCloudUser"), idCloudUser);
                update.bindValue(QStringLiteral(":nom"), nomSociete);
            }
            update.bindValue(QStringLiteral(":id"), id);
            execPrepared(update); // logged; the import goes on
        }

        QSqlQuery read(db);
        read.prepare(QStringLiteral("SELECT idfiche, version, carte_dent, typeContour,"
                                    " matrice_calibration FROM fiche WHERE idFiche = :id"));
        read.bindValue(QStringLiteral(":id"), id);
        // Why the record is refused as damaged; empty when it is sound.
        QString damage = QStringLiteral("Lambda data truncated on loadficheUser.");
        float version = 0.0f;
        if (execPrepared(read) && read.next()) {
            version = read.value(QStringLiteral("version")).toFloat();
            const int contour = read.value(QStringLiteral("typeContour")).toByteArray().size();
            const int calibration =
                read.value(QStringLiteral("matrice_calibration")).toByteArray().size();
            if (image::planesBlobSound(read.value(QStringLiteral("carte_dent")).toByteArray()))
                damage.clear();
            if (damage.isEmpty()
                && ((contour != 0 && contour != kContourBytes) || calibration != kCalibrationBytes))
                damage = QStringLiteral("Contour or calibration data invalid on loadficheUser.");
        }

        const auto remove = [&db, id]() {
            QSqlQuery del(db);
            del.prepare(QStringLiteral("DELETE FROM fiche WHERE idFiche = :id"));
            del.bindValue(QStringLiteral(":id"), id);
            execPrepared(del);
        };
        if (!damage.isEmpty()) {
            remove();
            allAccepted = false;
            if (showMessages && !damagedShown) {
                damagedShown = true;
                showBox(tr("Import impossible"), tr("La fiche est corrompue. Import impossible."));
            }
            logErrorCloud(0, QStringLiteral("dataCorruption"), damage,
                          QStringLiteral("loginSociete:%1").arg(getId()).toUtf8());
            continue;
        }
        const int recordMajor = int(std::trunc(version));
        if (recordMajor > running) {
            remove();
            allAccepted = false;
            if (showMessages && !versionShown) {
                versionShown = true;
                showBox(tr("Import impossible"),
                        tr("Impossible d'importer la fiche car sa version (%1) est supérieure à "
                           "celle du logiciel (%2). Veuillez mettre à jour votre logiciel.")
                            .arg(recordMajor)
                            .arg(running));
            }
        }
    }
    return allAccepted;
}

// ---- A record file for the shade comparator ---------------------------------------------

bool SQL_tools::loadFileDataComparatorImport(QString path, Tovik_Globals::FileData& data,
                                             QVector<shade_guide> guides)
{
    data.idFiche = 0xFFFFFFFFu;
    QSqlDatabase db = localDb();
    fourByteCharacters(db);
    ExchangeFile file(this, "compare");
    if (!file || !copyIntoExchange(path, file))
        return false;

    uint first = 0;
    int rows = 0;
    {
        SessionVariables vars(this, {{QStringLiteral("k"), exportFileKey()}});
        if (!vars)
            return false;
        // A temporary row that belongs to nobody: no user, no company, in preparation.
        const QMap<int, QString> nobody{{P_idUser, QStringLiteral("0")},
                                        {P_idCloudUser1, QStringLiteral("0")},
                                        {P_idCloudSociete, QStringLiteral("0")},
                                        {P_avancement, QStringLiteral("0")}};
        if (!RecordFile::loadLines(db, file.literal(), nobody, &rows))
            return false;
        if (rows < 1) {
            qWarning() << "Record file: no record in the file";
            return false;
        }
        QSqlQuery last(db);
        if (!execText(last,
                      QStringLiteral("SELECT idFiche FROM fiche WHERE idFiche = LAST_INSERT_ID()"))
            || !last.next())
            return false;
        first = last.value(0).toUInt();
    }

    const bool loaded = loadFileDataComparator(first, data, guides);

    // Gone again whatever the result, with any further line the file held (the load takes
    // consecutive ids under the table's auto-increment lock).
    QSqlQuery del(db);
    del.prepare(
        QStringLiteral("DELETE FROM fiche WHERE idFiche >= :first AND idFiche < :end AND idUser = 0"
                       " AND idCloudUser1 = 0 AND idCloudSociete = 0 AND avancement = 0"));
    del.bindValue(QStringLiteral(":first"), first);
    del.bindValue(QStringLiteral(":end"), qulonglong(first) + qulonglong(rows));
    execPrepared(del);
    return loaded;
}

QString SQL_tools::keyMaskedError(const QSqlQuery& query)
{
    QString line;
    QDebug(&line) << query.lastError();
    return maskExportKey(line.trimmed() + QLatin1Char(' ') + query.lastQuery());
}

bool SQL_tools::execKeyed(QSqlQuery& query, const QString& sql)
{
    if (sql.isNull())
        bindTextsAsText(query);
    if (sql.isNull() ? query.exec() : query.exec(sql))
        return true;
    qWarning().noquote() << keyMaskedError(query);
    return false;
}
