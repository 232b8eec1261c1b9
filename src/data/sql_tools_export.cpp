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

// Ends the suffix built in saveficheUser. saveFicheExport does not add it: its caller gives the
// complete path.
const QString kExtension = QStringLiteral(".file-user-TOVIK");

using RecordFile::COLUMNS;
using RecordFile::FIELDS;
using RecordFile::Form;
using namespace RecordFile; // the positions of a line

// Statements here may carry the file key, so their errors go through the masking before they reach
// the log.
QString logLine(const QSqlQuery& query)
{
    return SQL_tools::keyMaskedError(query);
}

// No SQL text is passed on, which makes execKeyed run the statement already prepared with its
// bound values.
bool execPrepared(QSqlQuery& query)
{
    return SQL_tools::execKeyed(query);
}

// The driver asks for "utf8" (three-byte) when the client library reports a version number
// of its own: a patient name with an emoji would not survive the names bound here.
void fourByteCharacters(QSqlDatabase db)
{
    // SET NAMES holds for this connection only, so each export or import calls this again before
    // it binds a name.
    QSqlQuery q(db);
    execText(q, QStringLiteral("SET NAMES utf8mb4"));
}

void showBox(const QString& title, const QString& text)
{
    Notices::tell(Notice::Plain, title, text);
}

} // namespace

// The setting is read at every call, so a change applies from the next operation. The encryption
// is symmetric: a file can be read back only with the key it was written with, and files made
// before a change need the earlier key.
QString SQL_tools::exportFileKey()
{
    QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    const QString key = settings.value(QStringLiteral("Export/fileKey")).toString();
    return key.isEmpty() ? QString::fromLatin1(kDefaultExportKey) : key;
}

// Replaces each occurrence of the key by as many asterisks as it has characters, so the rest of a
// logged statement stays readable.
QString SQL_tools::maskExportKey(QString text)
{
    const QString key = exportFileKey();
    // Replacing an empty text would insert the mask between all characters.
    if (!key.isEmpty())
        text.replace(key, QString(key.size(), QLatin1Char('*')));
    return text;
}

// Makes a patient label fit for a file name. Decomposition splits "é" into "e" and a separate
// accent, and the loop then keeps only plain letters and blanks: "Élodie Müller-2" becomes "Elodie
// Muller". Digits, dots and slashes are dropped as well.
QString SQL_tools::exportFileLabel(const QString& label, const QString& fallback)
{
    const QString decomposed = label.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const ushort u = c.unicode();
        // Only unaccented Latin letters pass, so a name in another script leaves nothing but its
        // blanks.
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        // Tabs, line feeds and the like are white space too, but no file name should hold them.
        const bool blank = c.isSpace() && c.category() != QChar::Other_Control;
        if (letter || blank)
            out.append(c);
    }
    // The fallback is returned unfiltered and may therefore hold characters that the loop would
    // drop.
    return out.isEmpty() ? fallback : out;
}

// Finds the folder through which the server exchanges files. The server variable has three states:
// NULL forbids file access, an empty text allows any folder, and a path limits access to that
// folder. An empty result means that no exchange is possible.
QString SQL_tools::exchangeFolder()
{
    QSqlQuery q(localDb());
    if (!execText(q, QStringLiteral("SELECT @@GLOBAL.secure_file_priv")) || !q.next())
        return QString();
    const QVariant v = q.value(0);
    // Must be tested before the conversion to text: NULL and empty would both give an empty
    // string, yet they mean opposite things.
    if (v.isNull()) {
        qWarning() << "Record file: the local server may not read or write files";
        return QString();
    }
    QString folder = v.toString();
    if (folder.isEmpty()) {
        // Unrestricted server: keep to the exchange folder of the installation all the same.
        folder = DataSettings::bddFolder() + QStringLiteral("/exchange");
        // The server does not create folders when it writes a file, so this one has to exist
        // beforehand.
        QDir().mkpath(folder);
    }
    // Brings the path to forward slashes without a trailing one, so a file name can be appended
    // the same way on each platform.
    return QDir::cleanPath(folder);
}

// Quotes a path for a statement, since INTO OUTFILE accepts no placeholder. With the usual
// escapes, C:\data\o'k becomes 'C:\\data\\o''k'. A path with a control character gives a null
// string, which the caller must take as a refusal.
QString SQL_tools::exchangeFileLiteral(const QString& path)
{
    for (const QChar c : path)
        if (c.category() == QChar::Other_Control)
            return QString();
    QSqlQuery q(localDb());
    // Stays true if the mode cannot be read, which matches the server's default behaviour.
    bool backslashEscapes = true;
    // In this mode a backslash is an ordinary character, and doubling it would name a different
    // path.
    if (execText(q, QStringLiteral("SELECT @@SESSION.sql_mode")) && q.next())
        backslashEscapes = !q.value(0).toString().contains(QStringLiteral("NO_BACKSLASH_ESCAPES"));
    QString s = path;
    if (backslashEscapes)
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Sets all the variables in one prepared statement, such as SET @k = ?, @id = ?. They belong to
// the connection, so the statements that use them must run on this same local connection.
bool SQL_tools::setSessionVariables(const QList<QPair<QString, QVariant>>& values)
{
    // With no values the text would be a bare SET, which is a syntax error.
    if (values.isEmpty())
        return true;
    // Names cannot be bound and go into the statement as text, so only plain identifiers of at
    // most 64 characters are accepted: one leading letter or underscore and up to 63 more
    // characters.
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
    // The placeholders are filled by position, so this loop must follow the order in which the
    // parts were built.
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i].second);
    return execPrepared(q);
}

// Builds the select list of an export line: one encrypted expression per field, in the order of
// COLUMNS. For example, replacing P_nom by @n gives AES_ENCRYPT(CONVERT(@n USING utf8mb4), @k).
// Replacements enter the statement as SQL text, so they must be constants or session variables and
// never a value typed by a user. @k has to be set before the statement runs.
QString SQL_tools::recordFileFields(const QMap<int, QString>& replaced)
{
    QStringList fields;
    for (int i = 0; i < FIELDS; ++i) {
        const QString value = replaced.value(i, QLatin1String(COLUMNS[i].name));
        // latin1 gives each byte one character, so binary columns pass unchanged; arbitrary bytes
        // need not form valid utf8mb4.
        const char* charset = COLUMNS[i].form == Form::Bytes ? "latin1" : "utf8mb4";
        fields << QStringLiteral("AES_ENCRYPT(CONVERT(%1 USING %2), @k)")
                      .arg(value, QLatin1String(charset));
    }
    return fields.join(QStringLiteral(", "));
}

// ---- Export of one record -------------------------------------------------------------

namespace {

// Exists is kept apart from Failed because saveficheUser explains it to the user. Empty means that
// the conditions of the SELECT matched no record.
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
    // INTO OUTFILE never overwrites, and the server reports a file already there as error 1086.
    if (!execText(q, select + QStringLiteral(" INTO OUTFILE ") + literal))
        return q.lastError().nativeErrorCode() == QLatin1String("1086") ? Written::Exists
                                                                        : Written::Failed;
    const int rows = q.numRowsAffected();
    // A SELECT without a match still creates an empty file, which must not reach the user's folder
    // as an export.
    if (rows < 1 || QFileInfo(file.path()).size() == 0) {
        qWarning() << "Record file: no record written";
        return Written::Empty;
    }
    // The user's folder is written only now, once the server's file is known to hold a record.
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

// Exports one case of the user under a name made from label, case id and time. Mode 0 writes a
// case without a recipient; any other mode marks it as having left preparation, which
// loadficheUser recognises when the file comes back.
bool SQL_tools::saveficheUser(QString folder, uint idUser, uint idFiche, int mode, QString label)
{
    PoolConnections pool(this);
    fourByteCharacters(localDb());
    // Case 42 on 5 March 2024 at 9:05 gets " 42 2024.03.05 9-05" and the extension. The time stops
    // at the minute, so a second export within that minute meets the same name, hence the message
    // below. A hyphen replaces the colon, which Windows forbids in file names.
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

    // Starting from Exists means that skipping the block below leads straight to the message.
    Written written = Written::Exists;
    // exists() follows links and is false for a link whose target is gone, so links are tested
    // separately.
    if (!QFileInfo(*target).exists() && !QFileInfo(*target).isSymLink()) {
        SessionVariables vars(this, {{QStringLiteral("k"), exportFileKey()},
                                     {QStringLiteral("id"), idFiche},
                                     {QStringLiteral("u"), idUser}});
        if (!vars)
            return false;
        QMap<int, QString> replaced;
        if (mode != 0) {
            // Any P_send other than 0 makes the import keep the sender's name and set this same
            // mark.
            replaced.insert(P_idCloudFiche, QLatin1String(kImportMark));
            replaced.insert(P_send, QStringLiteral("2"));
        } else {
            // Recipient ids and name are emptied together: a leftover idCloudUser2 beside company
            // 0 would read as a hand-entered contact of the importer.
            replaced.insert(P_idCloudUser2, QStringLiteral("0"));
            replaced.insert(P_nom_societe2, QStringLiteral("''"));
            replaced.insert(P_idCloudSociete2, QStringLiteral("0"));
        }
        // A case of another user, or one without a version, matches no line and ends as Empty, so
        // the method returns false.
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

// Exports the local copy of a cloud order to a path chosen by the caller, with the given patient
// names in place of the stored ones. The recipient's company is blanked. Problems are only logged,
// without a message box.
bool SQL_tools::saveFicheExport(QString path, uint idFiche, uint idCloudFiche, QString nom,
                                QString prenom)
{
    PoolConnections pool(this);
    fourByteCharacters(localDb());
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // A bare file name, or one directly under the root, has no folder to create.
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
    // The names travel as session variables, so quotes or other special characters in them cannot
    // alter the statement.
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

namespace {

// Why the record of a file is refused as damaged, as reported to the cloud log.
QString damageDescription(Damage damage)
{
    // File damage has no text because loadficheUser turns such a file away before it reports to
    // the cloud.
    switch (damage) {
    case Damage::Planes:
        return QStringLiteral("Lambda data truncated on loadficheUser.");
    case Damage::Lengths:
        return QStringLiteral("Contour or calibration data invalid on loadficheUser.");
    case Damage::Pictures:
        return QStringLiteral("Picture or list data invalid on loadficheUser.");
    case Damage::File:
    case Damage::None:
        break;
    }
    return QString();
}

} // namespace

// Imports one record in stages: the file is copied in and staged, its single line is checked, its
// version compared, and only then is it inserted into fiche. Each earlier exit leaves that table
// untouched. With showMessages false, refusals are silent apart from the log.
bool SQL_tools::loadficheUser(uint idCloudSociete, uint idUser, uint idCloudUser,
                              QString nomSociete, QString path, bool showMessages)
{
    PoolConnections pool(this);
    QSqlDatabase db = localDb();
    fourByteCharacters(db);
    // A file that is not one whole record stores nothing.
    const auto refuseFile = [&](const QString& text) {
        if (showMessages)
            showBox(tr("Import impossible"), text);
        return false;
    };
    const QString damagedText =
        tr("Le fichier est incomplet ou endommagé : aucune fiche n'a été importée.");

    ExchangeFile file(this, "import");
    if (!file)
        return false;
    // @u, @cu, @cs and @n are used by the replacements passed to staging.insert further down, so
    // vars has to live until the method ends.
    SessionVariables vars(this, {{QStringLiteral("k"), exportFileKey()},
                                 {QStringLiteral("u"), idUser},
                                 {QStringLiteral("cu"), idCloudUser},
                                 {QStringLiteral("cs"), idCloudSociete},
                                 {QStringLiteral("n"), nomSociete}});
    if (!vars)
        return false;
    RecordFile::Staging staging(db);
    if (!staging)
        return false;
    qint64 lines = 0;
    // Only a damaged file is explained to the user here; an unreadable or refused one just ends
    // the import.
    switch (RecordFile::stage(path, file, staging, false, &lines)) {
    case RecordFile::Staged::Ok:
        break;
    case RecordFile::Staged::Damaged:
        return refuseFile(damagedText);
    case RecordFile::Staged::Unreadable:
    case RecordFile::Staged::Refused:
        return false;
    }
    if (lines != 1) {
        qWarning().noquote() << "Record file:" << lines << "records in" << path
                             << ", a record file holds one";
        // No line at all counts as damage, while two or more get a message of their own.
        return refuseFile(lines == 0 ? damagedText
                                     : tr("Le fichier contient plusieurs fiches alors qu'un "
                                          "fichier de fiche n'en contient qu'une : aucune fiche "
                                          "n'a été importée."));
    }
    const std::optional<RecordFile::Line> line = staging.line(1);
    if (!line)
        return false;
    const RecordFile::LineCheck checked = RecordFile::check(*line);
    // Here the file itself cannot be relied on. The other kinds of damage, treated next, concern
    // the content of the record and are also reported to the cloud.
    if (checked.damage == Damage::File) {
        qWarning().noquote() << "Record file: damaged record in" << path << ":" << checked.what;
        return refuseFile(damagedText);
    }
    if (checked.damage != Damage::None) {
        qWarning().noquote() << "Record file: corrupted record in" << path << ":" << checked.what;
        if (showMessages)
            showBox(tr("Import impossible"), tr("La fiche est corrompue. Import impossible."));
        // The report carries the kind of damage and the login, but nothing from the record itself.
        logErrorCloud(0, QStringLiteral("dataCorruption"), damageDescription(checked.damage),
                      QStringLiteral("loginSociete:%1").arg(getId()).toUtf8());
        return false;
    }
    // Only the whole parts are compared: software 2.1 accepts a record of version 2.9 but refuses
    // one of 3.0. Older records pass.
    const int running = int(std::trunc(runningVersion()));
    const int recordMajor = int(std::trunc(float(checked.version)));
    if (recordMajor > running) {
        if (showMessages)
            showBox(tr("Import impossible"),
                    tr("Impossible d'importer la fiche car sa version (%1) est supérieure à "
                       "celle du logiciel (%2). Veuillez mettre à jour votre logiciel.")
                        .arg(recordMajor)
                        .arg(running));
        return false;
    }

    // Only now does the record reach the table, in one statement: a record still in
    // preparation becomes the importer's own; any other keeps its sender and the import mark.
    const bool inPreparation = line->values.at(P_send).value_or(QByteArray("0")).toUInt() == 0;
    // Owner and progress always come from the importer, whatever the file says, because the ids in
    // it belong to the installation that wrote it.
    QMap<int, QString> fixed{{P_idUser, QStringLiteral("@u")},
                             {P_idCloudUser1, QStringLiteral("@cu")},
                             {P_idCloudSociete, QStringLiteral("@cs")},
                             {P_avancement, QStringLiteral("0")}};
    if (inPreparation) {
        fixed.insert(P_idCloudFiche, QStringLiteral("0"));
        // A null company name is bound as NULL; IFNULL stores an empty text instead.
        fixed.insert(P_nom_societe1, QStringLiteral("IFNULL(@n, '')"));
    } else {
        fixed.insert(P_idCloudFiche, QLatin1String(kImportMark));
    }
    if (!staging.insert(1, fixed))
        return false;
    if (inPreparation) {
        QSqlQuery last(db);
        if (execText(last, QStringLiteral("SELECT LAST_INSERT_ID()")) && last.next())
            qDebug().noquote() << "Import active fiche ; update user data  ; id = "
                                      + QString::number(last.value(0).toUInt());
    }
    return true;
}

// ---- A record file for the shade comparator ---------------------------------------------

bool SQL_tools::loadFileDataComparatorImport(QString path, Tovik_Globals::FileData& data,
                                             QVector<shade_guide> guides)
{
    // This value marks the record as not loaded. It is set first, so each early return leaves it
    // in place.
    data.idFiche = 0xFFFFFFFFu;
    QSqlDatabase db = localDb();
    fourByteCharacters(db);
    ExchangeFile file(this, "compare");
    if (!file)
        return false;

    // Declared outside the block because the id is needed after the staging and the key variable
    // have ended.
    uint id = 0;
    {
        // Only the key is needed, since the temporary row takes constants for its owner.
        SessionVariables vars(this, {{QStringLiteral("k"), exportFileKey()}});
        if (!vars)
            return false;
        RecordFile::Staging staging(db);
        if (!staging)
            return false;
        qint64 lines = 0;
        if (RecordFile::stage(path, file, staging, false, &lines) != RecordFile::Staged::Ok)
            return false;
        if (lines != 1) {
            qWarning() << "Record file:" << lines << "records in the file, a record file holds one";
            return false;
        }
        const std::optional<RecordFile::Line> line = staging.line(1);
        if (!line)
            return false;
        const RecordFile::LineCheck checked = RecordFile::check(*line);
        // The comparator tests the measurement itself when it reads it.
        if (checked.damage != Damage::None && checked.damage != Damage::Planes) {
            // Damaged planes get past this test, because loadFileDataComparator refuses incomplete
            // ones itself.
            qWarning().noquote() << "Record file: damaged record:" << checked.what;
            return false;
        }
        // A temporary row that belongs to nobody: no user, no company, in preparation.
        const QMap<int, QString> nobody{{P_idUser, QStringLiteral("0")},
                                        {P_idCloudUser1, QStringLiteral("0")},
                                        {P_idCloudSociete, QStringLiteral("0")},
                                        {P_avancement, QStringLiteral("0")}};
        // The record has to go into fiche for a moment because loadFileDataComparator reads its
        // case from there by id.
        if (!staging.insert(1, nobody))
            return false;
        QSqlQuery last(db);
        // LAST_INSERT_ID() is kept per connection, so inserts made by other connections cannot
        // change it.
        if (!execText(last, QStringLiteral("SELECT LAST_INSERT_ID()")) || !last.next())
            return false;
        id = last.value(0).toUInt();
    }

    // On success data.idFiche holds the id of the row deleted just below. It shows that a record
    // is loaded but cannot be used to look the case up again.
    const bool loaded = loadFileDataComparator(id, data, guides);

    // Gone again whatever the result.
    QSqlQuery del(db);
    // The four zero conditions repeat what was inserted, so the statement cannot remove a case
    // that belongs to a user.
    del.prepare(QStringLiteral("DELETE FROM fiche WHERE idFiche = :id AND idUser = 0"
                               " AND idCloudUser1 = 0 AND idCloudSociete = 0 AND avancement = 0"));
    del.bindValue(QStringLiteral(":id"), id);
    execPrepared(del);
    return loaded;
}

// Joins the error and the statement before masking, since the key may appear in either.
QString SQL_tools::keyMaskedError(const QSqlQuery& query)
{
    QString line;
    // The temporary QDebug writes into line and is finished at the end of this statement, so the
    // text is complete when it is read next.
    QDebug(&line) << query.lastError();
    return maskExportKey(line.trimmed() + QLatin1Char(' ') + query.lastQuery());
}

// Runs a statement that may involve the key. A null sql means that the query is already prepared;
// an empty but non-null text would be run as it stands.
bool SQL_tools::execKeyed(QSqlQuery& query, const QString& sql)
{
    // Only a prepared statement has bound values to adjust, and this must happen before it runs.
    if (sql.isNull())
        bindTextsAsText(query);
    if (sql.isNull() ? query.exec() : query.exec(sql))
        return true;
    // Failures are logged here in masked form, so callers need only look at the result.
    qWarning().noquote() << keyMaskedError(query);
    return false;
}
