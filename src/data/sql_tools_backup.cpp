// Backups and restores of case records, archive PDFs and contacts.
//
// As for the record export files, the local server writes and reads files only in its exchange
// folder: a backup has it write a file of a name of our own there and copies that file into the
// backup folder; a restore copies the user's file in first. The key and every id reach the
// statements as session variables, cleared again when the operation ends; no path chosen by
// the user enters SQL text.

#include "sql_tools.h"

#include "image.h"
#include "notice.h"
#include "poolconnection.h"
#include "recordfile.h"
#include "safepath.h"

#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSqlError>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>
#include <functional>

namespace {

using RecordFile::Copy;
using RecordFile::ExchangeFile;
using RecordFile::SessionVariables;
using RecordFile::copyToNewFile;
using RecordFile::execText;
using RecordFile::fittedName;

// A fixed name is enough here, since saveDBUser gives each backup its own dated folder.
const QString kUserBackupFile = QStringLiteral("save.user-TOVIK");
const QString kFullBackupExtension = QStringLiteral(".user-TOVIK");
const QString kContactsSuffix = QStringLiteral("_save.contacts-TOVIK");
// Hour and minute are joined by a dash because Windows allows no colon in file names: seven past
// nine gives "9-07". Two backups in the same minute get the same date text, and the second then
// meets the existing file and is refused.
const QString kDateFormat = QStringLiteral("yyyy.MM.dd h-mm");

// Positions of the record line the restore sets itself or leaves out.
using RecordFile::P_idCloudSociete;
using RecordFile::P_idCloudSociete2;
using RecordFile::P_idCloudUser1;
using RecordFile::P_idUser;
using RecordFile::P_nom_societe2;
using RecordFile::P_version;

// The program's documents folder (archives, contact backups).
QString documentsFolder()
{
    // The list is in order of priority, so the first entry is the user's own folder; the home
    // folder stands in when the platform reports none.
    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    return (docs.isEmpty() ? QDir::homePath() : docs.first()) + QStringLiteral("/CHROMALYNE");
}

QString withSlash(QString folder)
{
    // Callers can append names directly afterwards: "/a" and "/a/" both end as "/a/".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Has the server write `select` (values as session variables, the key in @k) into a file of
// the exchange folder, then copies it to `target`. An empty selection gives an empty file.
// With `checksum`, the checksum file goes beside it; a backup without it is taken back.
bool writeBackupFile(SQL_tools* tools, const QString& select, const QString& target,
                     bool checksum = false)
{
    ExchangeFile file(tools, "backup");
    if (!file)
        return false;
    // exists() follows links and is false for a link whose target is gone, hence the separate
    // isSymLink(). Testing here saves the server a useless export; copyToNewFile tells again,
    // through Copy::Exists, when a file has appeared in the meantime.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
        qWarning().noquote() << "Backup: the file already exists:" << target;
        return false;
    }
    QSqlQuery q(tools->localDb());
    // INTO OUTFILE is carried out by the server process, under its own rights, so it gets the
    // exchange file and not `target`. The values that `select` reads from session variables must
    // have been set on this same connection.
    if (!execText(q, select + QStringLiteral(" INTO OUTFILE ") + file.literal()))
        return false;
    switch (copyToNewFile(file.path(), target)) {
    case Copy::Ok:
        if (checksum && !RecordFile::writeChecksum(target)) {
            qWarning().noquote() << "Backup: no checksum file for" << target;
            QFile::remove(target);
            return false;
        }
        return true;
    case Copy::Exists:
        qWarning().noquote() << "Backup: the file already exists:" << target;
        break;
    case Copy::Failed:
        break;
    }
    return false;
}

// Hands `show` to the thread of `owner` (the interface thread) without waiting for it: the
// folder is never opened from a pool thread, and a caller that waits for the job cannot dead-lock.
void onInterfaceThread(QObject* owner, std::function<void()> show)
{
    // In the other case `show` runs later, perhaps after the caller has returned, so it must own
    // what it uses. saveDB therefore captures its URL by value.
    if (QThread::currentThread() == owner->thread())
        show();
    else
        QMetaObject::invokeMethod(owner, std::move(show), Qt::QueuedConnection);
}

// The record selection of a backup: every field the record's own value, a NULL version
// written as 0.00000.
QString backupFields()
{
    return SQL_tools::recordFileFields({{P_version, QStringLiteral("IFNULL(version, 0.00000)")}});
}

} // namespace

// ---- Folder copy -----------------------------------------------------------------------

bool SQL_tools::copyRecursively(const QString& source, const QString& destination)
{
    // Copies a file or a whole folder tree, calling itself for each entry. False means that the
    // copy stopped at the first entry that failed; what was copied before it stays.
    const QFileInfo from(source);
    // A link given as the source itself is a failure, unlike a link found inside a folder, which
    // is left out while the copy goes on.
    if (from.isSymLink()) {
        qWarning().noquote() << "Backup: symbolic link not followed:" << source;
        return false;
    }
    if (from.isDir()) {
        const QFileInfo to(destination);
        if (to.isSymLink()) {
            qWarning().noquote() << "Backup: symbolic link not followed:" << destination;
            return false;
        }
        // mkdir creates only the last level, so the parent of `destination` must exist. Callers
        // make it with mkpath, and the recursion creates the levels below one by one.
        QDir(to.absolutePath()).mkdir(to.fileName()); // one level; an existing folder is fine
        const QStringList entries = QDir(source).entryList(QDir::Dirs | QDir::Files | QDir::Hidden
                                                           | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : entries) {
            const QString entry = source + QLatin1Char('/') + name;
            // Tested before the recursion: the call would return false for a link and so end the
            // copy of the whole folder.
            if (QFileInfo(entry).isSymLink()) {
                qWarning().noquote() << "Backup: symbolic link left out:" << entry;
                continue;
            }
            if (!copyRecursively(entry, destination + QLatin1Char('/') + name))
                return false;
        }
        return true;
    }
    // Copy::Exists counts as success, so copying into a filled folder adds what is missing and
    // keeps the files already there.
    return copyToNewFile(source, destination)
           != Copy::Failed; // an existing file is never overwritten
}

// ---- Record backups --------------------------------------------------------------------

bool SQL_tools::saveDBUser(QString folder, uint idUser, QString nom, QString prenom)
{
    PoolConnections pool(this);
    folder = withSlash(folder);
    const QString label = exportFileLabel(prenom + QLatin1Char(' ') + nom, tr("Patient inconnu"));
    // The date is passed as the ending and not as part of the label, so that a long patient or
    // user name is what gives way, not the date.
    const QString name =
        fittedName(label, QLatin1Char(' ') + QDateTime::currentDateTime().toString(kDateFormat));
    // The label comes from typed names, so it is joined through SafePath; an empty result means
    // that the name was refused. For folder "/b" the backup lands in "/b/SavesUnit/", in a folder
    // named after label and date.
    const std::optional<QString> backup =
        SafePath::join(folder + QStringLiteral("SavesUnit"), name);
    if (!backup) {
        qWarning().noquote() << "Backup: refused folder name" << name;
        return false;
    }
    // mkpath creates the missing parents as well, so this one call also makes the backup folder
    // that the record file needs below.
    const QString old = *backup + QStringLiteral("/old");
    if (!QDir().mkpath(old)) {
        qWarning().noquote() << "Backup: cannot create" << old;
        return false;
    }

    // Archive folders are named by the cloud id, while records are selected by the local id, so
    // the cloud id has to be looked up first.
    uint idCloud = 0;
    {
        QSqlQuery q(localDb());
        q.prepare(QStringLiteral("SELECT idCloud FROM utilisateur WHERE idUtilisateur = :id"));
        q.bindValue(QStringLiteral(":id"), idUser);
        if (exec(q) && q.next())
            idCloud = q.value(0).toUInt();
    }
    const bool copied =
        copyRecursively(folder + QStringLiteral("Archives/") + QString::number(idCloud), old);
    // The archives do not decide the result: a user without an archive folder still gets a record
    // backup, and the outcome of the copy is only logged.
    qDebug().noquote() << "Archive copy : " + QString(copied ? "true" : "false");

    // Sets @k and @u for the statement below. The object must live until writeBackupFile has
    // returned, because the server reads both while it writes the file.
    SessionVariables vars(this,
                          {{QStringLiteral("k"), exportFileKey()}, {QStringLiteral("u"), idUser}});
    if (!vars)
        return false;
    // Takes this user's records that have no cloud row and are in state 0 or 4, the latter being
    // cases sent outside the cloud. The full backup in saveDB takes state 0 only. The checksum
    // file is requested here and there.
    return writeBackupFile(this,
                           QStringLiteral("SELECT ") + backupFields()
                               + QStringLiteral(" FROM fiche WHERE idUser = @u"
                                                " AND idCloudFiche = 0 AND avancement IN (0, 4)"),
                           *backup + QLatin1Char('/') + kUserBackupFile, true);
}

// One dated folder holds a subfolder per user, each with a record file and an "old" folder of
// archives, the same layout that restoreDBUser looks for.
bool SQL_tools::saveDB(QString folder)
{
    PoolConnections pool(this);
    folder = withSlash(folder);
    const QString dated = folder + QStringLiteral("Saves/Complete/")
                          + QDateTime::currentDateTime().toString(kDateFormat);
    if (!QDir().mkpath(dated)) {
        qWarning().noquote() << "Backup: cannot create" << dated;
        return false;
    }

    struct User
    {
        QString nom, prenom;
        uint id, idCloud;
    };
    // The users are read into memory first, so the query is finished before the loop sets
    // variables and runs exports on the same local connection.
    QList<User> users;
    {
        QSqlQuery q(localDb());
        q.prepare(QStringLiteral("SELECT nom, prenom, idUtilisateur, idCloud FROM utilisateur"));
        if (!exec(q))
            return false;
        while (q.next())
            users << User{q.value(0).toString(), q.value(1).toString(), q.value(2).toUInt(),
                          q.value(3).toUInt()};
    }

    // A user who cannot be saved does not stop the others, but makes the whole backup report
    // false.
    bool all = true;
    for (const User& user : users) {
        const QString label =
            exportFileLabel(user.nom + QLatin1Char(' ') + user.prenom, tr("Patient inconnu"));
        const QString name = fittedName(label, kFullBackupExtension);
        // The folder is the file name without its extension, so both agree even when fittedName
        // has shortened the label: the file "A B.user-TOVIK" goes into the folder "A B".
        const std::optional<QString> userFolder =
            SafePath::join(dated, name.chopped(kFullBackupExtension.size()));
        if (!userFolder || !QDir().mkpath(*userFolder + QStringLiteral("/old"))) {
            qWarning().noquote() << "Backup: cannot create the folder of" << label;
            all = false;
            continue;
        }
        copyRecursively(folder + QStringLiteral("Archives/") + QString::number(user.idCloud),
                        *userFolder + QStringLiteral("/old"));
        // Created anew in each round, so @u is the current user's id and is cleared before the
        // next one is set.
        SessionVariables vars(
            this, {{QStringLiteral("k"), exportFileKey()}, {QStringLiteral("u"), user.id}});
        if (!vars
            || !writeBackupFile(this,
                                QStringLiteral("SELECT ") + backupFields()
                                    + QStringLiteral(" FROM fiche WHERE idUser = @u"
                                                     " AND idCloudFiche = 0 AND avancement = 0"),
                                *userFolder + QLatin1Char('/') + name, true)) {
            qWarning().noquote() << "Backup: the records of" << label << "were not saved";
            all = false;
        }
    }
    if (!all)
        return false;
    // Reached only when every user was saved; after a partial backup the folder is not opened.
    const QUrl url = QUrl::fromLocalFile(dated);
    onInterfaceThread(this, [url]() { QDesktopServices::openUrl(url); });
    return true;
}

// ---- Record restore --------------------------------------------------------------------

int SQL_tools::restoreDBUser(QString path, uint idUser, uint idCloudUser, uint idCloudSociete)
{
    PoolConnections pool(this);
    QSqlDatabase db = localDb();

    // Shows the message and yields -1, so a failed step can leave in one statement. It must not be
    // used alone once the transaction is open; rollBack is for that.
    const auto refuse = [](const QString& text) {
        Notices::tell(Notice::Critical, QStringLiteral("Restauration impossible"), text);
        return -1;
    };
    const QString unreadable =
        QStringLiteral("Impossible de restaurer la sauvegarde. Il se peut que la sauvegarde ait "
                       "été effectuée avec une version du logiciel supérieure à la votre. Mettre "
                       "à jour le logiciel pourrait résoudre ce problème.");
    // Untranslated, as the box's other text.
    const QString damaged =
        QStringLiteral("Le fichier est incomplet ou endommagé : aucune fiche n'a été restaurée.");

    ExchangeFile file(this, "restore");
    if (!file)
        return refuse(unreadable);
    // @u, @cu and @cs hold the ids of the user who restores. The insert below puts them in place
    // of the owner stored in the file, so a backup can be taken over by another account.
    SessionVariables vars(this, {{QStringLiteral("k"), exportFileKey()},
                                 {QStringLiteral("u"), idUser},
                                 {QStringLiteral("cu"), idCloudUser},
                                 {QStringLiteral("cs"), idCloudSociete}});
    if (!vars)
        return refuse(unreadable);
    RecordFile::Staging staging(db);
    if (!staging)
        return refuse(unreadable);

    // 1. The whole file, read into the staging table and checked line by line: nothing of a
    // damaged file reaches the records.
    qint64 lines = 0;
    switch (RecordFile::stage(path, file, staging, true, &lines)) {
    case RecordFile::Staged::Ok:
        break;
    case RecordFile::Staged::Damaged:
        return refuse(damaged);
    case RecordFile::Staged::Unreadable:
    case RecordFile::Staged::Refused:
        return refuse(unreadable);
    }
    const double running = double(runningVersion());
    // Sorts the lines by version first. With 2.5 running, a line of 2.9 passes because its major
    // version is the same, and so does one of 1.8; a line of 3.0 only raises `newer`, and its
    // measurement is not judged.
    QList<qint64> kept, dropped;
    int newer = 0;
    // Staged lines are numbered from 1, so the last one is `lines` itself. The loop only reads;
    // the `fiche` table is not touched until every line has been looked at.
    for (qint64 n = 1; n <= lines; ++n) {
        const std::optional<RecordFile::Line> line = staging.line(n);
        if (!line)
            return refuse(unreadable);
        const RecordFile::LineCheck checked = RecordFile::check(*line);
        // One kind of damage does not condemn the file: planes that still decode although they
        // fail the check. Such a line goes on to the sorting below, where it can be dropped alone,
        // while other damage refuses the whole restore.
        const bool damagedLine =
            checked.damage != RecordFile::Damage::None
            && !(checked.damage == RecordFile::Damage::Planes && checked.planesDecode);
        if (damagedLine) {
            qWarning().noquote() << "Backup: line" << n << "of" << path
                                 << "is damaged:" << checked.what;
            return refuse(damaged);
        }
        // 2. Records of a newer major version stay out.
        if (checked.version > running && std::floor(checked.version) != std::floor(running))
            ++newer;
        else if (!checked.planesSound)
            dropped << n; // 3. a measurement that fails the spectral test stays out
        else
            kept << n;
    }

    // 4. The kept lines, and the removal of the damaged records already in the table, in one
    // transaction.
    uint highest = 0;
    {
        // Marks where the old records end, and so has to be read before the inserts: the cleanup
        // below looks only at ids up to this one. An empty table gives 0, and the cleanup then
        // finds nothing.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT IFNULL(MAX(idFiche), 0) FROM fiche"));
        if (!exec(q) || !q.next())
            return refuse(unreadable);
        highest = q.value(0).toUInt();
    }
    if (!db.transaction())
        return refuse(unreadable);
    // From here to the commit a failure has to leave through this helper, so that inserted lines
    // and deleted records are undone together.
    const auto rollBack = [&db, &refuse](const QString& text) {
        db.rollback();
        return refuse(text);
    };
    // Maps a field position to the SQL that replaces the file's value. The owner fields take the
    // session variables; the second company gets an empty name and id 0, so a restored record is
    // not tied to the company it once named.
    const QMap<int, QString> owner{{P_idUser, QStringLiteral("@u")},
                                   {P_idCloudUser1, QStringLiteral("@cu")},
                                   {P_idCloudSociete, QStringLiteral("@cs")},
                                   {P_nom_societe2, QStringLiteral("''")},
                                   {P_idCloudSociete2, QStringLiteral("0")}};
    // If the third line fails, the first two are rolled back with it.
    for (const qint64 n : qAsConst(kept))
        if (!staging.insert(n, owner))
            return rollBack(unreadable);

    // The records of before, one at a time: a whole table of measurements never sits in memory.
    QList<uint> ids;
    {
        QSqlQuery q(db);
        // Forward-only tells Qt that it need not keep rows already passed.
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT idFiche FROM fiche WHERE idFiche <= :highest"
                                 " ORDER BY idFiche"));
        q.bindValue(QStringLiteral(":highest"), highest);
        if (exec(q))
            while (q.next())
                ids << q.value(0).toUInt();
    }
    QList<uint> deleted;
    // The selection above has no user condition, so this cleanup covers the old records of every
    // user in the table, not just those of `idUser`.
    for (const uint id : qAsConst(ids)) {
        {
            // The block ends the query, and with it frees the measurement it holds, before the
            // DELETE runs and the next record is read.
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT carte_dent FROM fiche WHERE idFiche = :id"));
            q.bindValue(QStringLiteral(":id"), id);
            if (!exec(q) || !q.next())
                continue; // gone meanwhile, or unreadable: nothing to judge
            if (image::planesBlobSound(q.value(0).toByteArray()))
                continue;
        }
        QSqlQuery del(db);
        del.prepare(QStringLiteral("DELETE FROM fiche WHERE idFiche = :id"));
        del.bindValue(QStringLiteral(":id"), id);
        if (!exec(del))
            return rollBack(unreadable);
        // Only noted here and reported after the commit, since a rollback would bring the record
        // back.
        deleted << id;
    }
    if (!db.commit())
        return rollBack(unreadable);

    // Sends one report per record, with the login of the connection and no record id. Called only
    // after the commit, when the losses are final.
    const auto report = [this]() {
        logErrorCloud(0, QStringLiteral("dataCorruption"),
                      QStringLiteral("Lambda data truncated on restoreDBUser."),
                      QStringLiteral("loginSociete:%1").arg(getId()).toUtf8());
    };
    for (const qint64 n : qAsConst(dropped)) {
        qWarning().noquote() << "Deleting corrupted fiche: line" << n << "of the backup";
        report();
    }
    for (const uint id : qAsConst(deleted)) {
        qWarning().noquote() << "Deleting corrupted fiche" << id;
        report();
    }

    // 5. The archive PDFs: only a folder "old" beside the backup file.
    const QString source = QFileInfo(path).absolutePath() + QStringLiteral("/old");
    const QFileInfo sourceInfo(source);
    // The records are committed by now, so a missing archive folder is no failure and the normal
    // result is returned.
    if (!sourceInfo.isDir() || sourceInfo.isSymLink()) {
        qDebug().noquote() << "Restore Archives from save : no folder" << source;
        return newer;
    }
    // Built from the cloud id of the restoring user, the same naming that the backups read from.
    QString destination =
        documentsFolder() + QStringLiteral("/Archives/") + QString::number(idCloudUser);
    if (!QFileInfo::exists(destination)) {
        qDebug().noquote() << "does not exist " + destination;
        QDir().mkpath(destination);
    }
    // An "old" folder holding only files is restored into "old" below the user's archives; one
    // with subfolders is merged into the archive folder itself. copyRecursively can create that
    // single extra level because the folder above exists by now.
    if (QDir(source).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        destination += QStringLiteral("/old");
    // Files already in the archives are kept, as copyRecursively does not overwrite. A failed copy
    // is logged but does not change the result, which speaks of the records.
    const bool copied = copyRecursively(source, destination);
    qDebug().noquote() << "Restore Archives from save : " + QString(copied ? "true" : "false");
    return newer;
}

// ---- Contacts --------------------------------------------------------------------------

bool SQL_tools::saveContactsUser(QString folder, uint idUser, QString nom, QString prenom)
{
    PoolConnections pool(this);
    const QString contacts = withSlash(folder) + QStringLiteral("Contacts");
    const QString label =
        exportFileLabel(prenom + QLatin1Char(' ') + nom, tr("Utilisateur inconnu"));
    // Date and suffix together form the ending, so the file keeps both when the label has to be
    // shortened.
    const QString name =
        fittedName(label, QLatin1Char(' ') + QDateTime::currentDateTime().toString(kDateFormat)
                              + kContactsSuffix);
    if (!QDir().mkpath(contacts)) {
        qWarning().noquote() << "Backup: cannot create" << contacts;
        return false;
    }
    const std::optional<QString> target = SafePath::join(contacts, name);
    if (!target) {
        qWarning().noquote() << "Backup: refused file name" << name;
        return false;
    }
    // The columns are taken in the order of RecordFile::CONTACTS, the same table
    // restoreContactsUser stages and checks by; a backup with another order would not fit it.
    QStringList fields;
    // The conversion fixes the encoding before encryption, so the encrypted bytes do not depend on
    // the character set of the column. The names put into the SQL come from the program's own
    // table; the key stays in @k.
    for (int i = 0; i < RecordFile::CONTACTS.fields; ++i)
        fields << QStringLiteral("AES_ENCRYPT(CONVERT(%1 USING utf8mb4), @k)")
                      .arg(QLatin1String(RecordFile::CONTACTS.columns[i].name));
    SessionVariables vars(this,
                          {{QStringLiteral("k"), exportFileKey()}, {QStringLiteral("u"), idUser}});
    if (!vars)
        return false;
    // No checksum is asked for, unlike the record backups. A user without contacts gets an empty
    // file and true.
    return writeBackupFile(this,
                           QStringLiteral("SELECT ") + fields.join(QStringLiteral(", "))
                               + QStringLiteral(" FROM contact WHERE IdUser = @u"),
                           *target);
}

// Returns 0 when the contacts are stored, -2 when the user already has some, and -1 for any other
// failure.
int SQL_tools::restoreContactsUser(QString path, uint idUser)
{
    PoolConnections pool(this);
    QSqlDatabase db = localDb();
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM contact WHERE IdUser = :id"));
        q.bindValue(QStringLiteral(":id"), idUser);
        if (!exec(q) || !q.next())
            return -1;
        // Contacts are not merged: one existing contact is enough to refuse, so restoring the same
        // file twice cannot double them.
        if (q.value(0).toInt() > 0) {
            qWarning().noquote() << "Some contacts already exists for user" << idUser
                                 << ": aborting";
            return -2;
        }
    }
    // Untranslated, as the record restore's.
    const auto damaged = []() {
        // Only a damaged file brings up this message; the other failures return -1 without one,
        // and the caller has just the number to go by.
        Notices::tell(Notice::Critical, QStringLiteral("Restauration impossible"),
                      QStringLiteral("Le fichier est incomplet ou endommagé : aucun contact n'a "
                                     "été restauré."));
        return -1;
    };
    ExchangeFile file(this, "contacts");
    if (!file)
        return -1;
    SessionVariables vars(this,
                          {{QStringLiteral("k"), exportFileKey()}, {QStringLiteral("u"), idUser}});
    if (!vars)
        return -1;
    // The layout must be named here; the record restore builds its staging table without one.
    RecordFile::Staging staging(db, RecordFile::CONTACTS);
    if (!staging)
        return -1;

    // The whole file first: its layout, every field of every line decrypted and a value of its
    // column. A file that is no contact backup of this key stores nothing.
    qint64 lines = 0;
    switch (RecordFile::stage(path, file, staging, false, &lines)) {
    case RecordFile::Staged::Ok:
        break;
    case RecordFile::Staged::Damaged:
        return damaged();
    case RecordFile::Staged::Unreadable:
    case RecordFile::Staged::Refused:
        return -1;
    }
    for (qint64 n = 1; n <= lines; ++n) {
        const std::optional<RecordFile::Line> line = staging.line(n);
        if (!line)
            return -1;
        const RecordFile::LineCheck checked = RecordFile::checkFields(*line, RecordFile::CONTACTS);
        // Stricter than the record restore: any damage refuses the file, and no line is left out
        // on its own.
        if (checked.damage != RecordFile::Damage::None) {
            qWarning().noquote() << "Backup: line" << n << "of" << path
                                 << "is damaged:" << checked.what;
            return damaged();
        }
    }

    // Then every contact in one transaction: all of them or none.
    if (!db.transaction())
        return -1;
    // Only the owner is replaced, by the user given to this call; the other fields come from the
    // staged line.
    const QMap<int, QString> owner{{RecordFile::CONTACT_ID_USER, QStringLiteral("@u")}};
    for (qint64 n = 1; n <= lines; ++n) {
        if (!staging.insert(n, owner)) {
            db.rollback();
            return -1;
        }
    }
    // Success is reported only after the commit, so 0 means that all lines are in the table.
    if (!db.commit()) {
        db.rollback();
        return -1;
    }
    return 0;
}
