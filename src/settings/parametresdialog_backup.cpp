/*
 * Handles the archive folder and the backup and restore buttons of the settings dialog. Each
 * backup or restore asks for a path if it needs one, copies the ids and names it uses into local
 * variables, and hands a job on SQL_tools to poll(), which waits for the result. The caller emits
 * loadingStart() and poll() emits the matching loadingStop(), so a path that leaves between the
 * two must emit the stop itself. The result then picks the text of a message box.
 */
#include "parametresdialog.h"

#include "parametresdialog_form.h"

#include <qmessageboxx.h>
#include <societe.h>
#include <sql_tools.h>
#include <utilisateur.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <QtConcurrent>

namespace {
// Widens the result boxes.
const QString kBlanks(32, QLatin1Char(' '));

// An empty path, a missing folder, a plain file and a folder without write permission are all
// refused.
bool writableFolder(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isDir() && info.isWritable();
}
} // namespace

// The job goes through m_sql->run(), and R must be named by the caller since it cannot be deduced.
// The loop sleeps in the calling thread without running its event loop, so events queued by the
// job wait until the caller handles them.
template <typename R, typename F>
R ParametresDialog::poll(F job)
{
    SQL_tools* sql = m_sql;
    QFuture<R> future = sql->run(job);
    while (!future.isFinished()) {
        emit loadingInc(1);
        QThread::msleep(10);
    }
    // Sent before returning, so the progress display is told to stop before the caller opens its
    // result box.
    emit loadingStop();
    return future.result();
}

void ParametresDialog::setUpArchivePath()
{
    QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    const QString stored = settings.value(QStringLiteral("archivePath")).toString();
    // A stored folder is used only while it can be written to. "/data/arch" becomes "/data/arch/",
    // which keeps the rule that m_archivePath ends in a slash.
    if (settings.contains(QStringLiteral("archivePath")) && writableFolder(stored)) {
        m_archivePath = stored.endsWith(QLatin1Char('/')) ? stored : stored + QLatin1Char('/');
    } else {
        // The default replaces the unusable stored value in the settings as well. The folder is
        // neither created nor checked here.
        m_archivePath = DOCUMENTS_PATH + QStringLiteral("Archives/");
        settings.setValue(QStringLiteral("archivePath"), m_archivePath);
    }
    ui->labBasePath->setText(tr("Repertoire des archives") + QStringLiteral(" : ") + m_archivePath);
}

void ParametresDialog::savePath()
{
    QFileDialog dialog(this, QString(), m_archivePath);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Cancelling returns before anything is touched: path, settings, label and signal.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = dialog.selectedFiles().constFirst();
    if (writableFolder(chosen)) {
        // The slash is added only if absent, so choosing the root "/" does not give "//".
        const QString folder =
            chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/');
        QSettings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"))
            .setValue(QStringLiteral("archivePath"), folder);
        m_archivePath = folder;
    } else {
        showBox(tr("Erreur"), tr("Repertoire invalide"));
    }
    ui->labBasePath->setText(tr("Repertoire de base") + QStringLiteral(" : ") + m_archivePath);
    // The signal carries an empty text; the folder itself is read with archivePath(). It is sent
    // after a refused folder too, with the old path still in place.
    emit archiveDirChanged(QString());
}

void ParametresDialog::on_supbutsave_clicked()
{
    emit loadingStart();
    const QString dir = QFileDialog::getExistingDirectory(this, tr("Sélection :"), DOCUMENTS_PATH,
                                                          QFileDialog::ShowDirsOnly);
    // loadingStart() was emitted before the folder was asked for, so cancelling has to emit the
    // stop that poll() would otherwise send.
    if (dir.isEmpty()) {
        emit loadingStop();
        return;
    }
    SQL_tools* sql = m_sql;
    const QString folder = dir + QLatin1Char('/');
    // The job captures copies and not the dialog. For "/data" it receives "/data/", and the
    // success box names "/data/Saves/Complete/", a path spelled out here and not returned by
    // saveDB().
    const bool ok = poll<bool>([sql, folder]() { return sql->saveDB(folder); });
    if (ok)
        showBox(tr("Sauvegarde réussie"),
                tr("Les sauvegardes ont été enregistrées dans le repertoire Chromalyne™ : ") + dir
                    + QStringLiteral("/Saves/Complete/"));
    else
        showBox(tr("Echec de la sauvegarde..."),
                tr("Aucune sauvegarde n'a été créée, veuillez réessayer ultérieurement."));
}

void ParametresDialog::on_user_but_save_fiche_clicked()
{
    emit loadingStart();
    const QString dir = QFileDialog::getExistingDirectory(this, tr("Sélection :"), DOCUMENTS_PATH,
                                                          QFileDialog::ShowDirsOnly);
    if (dir.isEmpty()) {
        emit loadingStop();
        return;
    }
    SQL_tools* sql = m_sql;
    const QString folder = dir + QLatin1Char('/');
    // Id and names are read here, before the job starts, so the job does not touch m_user.
    const uint id = uint(m_user->idUtilisateur);
    const QString nom = m_user->nom;
    const QString prenom = m_user->prenom;
    const bool ok = poll<bool>(
        [sql, folder, id, nom, prenom]() { return sql->saveDBUser(folder, id, nom, prenom); });
    showBox(tr("Résultat sauvegarde"),
            ok ? tr("Les sauvegardes ont été enregistrées dans repertoire Chromalyne™ : ") + dir
                     + QStringLiteral("/SavesUnit/")
               : tr("Echec de la sauvegarde...\nLe dossier sélectionné contient déjà des fichiers "
                    "de sauvegarde. "
                    "Veuillez sélectionner un autre dossier."));
}

void ParametresDialog::on_user_but_restaure_fiche_clicked()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Sélection du fichier"),
                                                      DOCUMENTS_PATH + QStringLiteral("/Saves/"),
                                                      QStringLiteral("*.user-TOVIK"));
    if (file.isEmpty())
        return;
    // The dialog closes first, and loadingStart() comes only after a file is chosen, so cancelling
    // above needs no loadingStop().
    close();
    emit loadingStart();
    SQL_tools* sql = m_sql;
    const uint id = uint(m_user->idUtilisateur);
    const uint cloudUser = m_user->idCloud;
    const uint cloudCompany = m_company->idCloud;
    const int result = poll<int>([sql, file, id, cloudUser, cloudCompany]() {
        return sql->restoreDBUser(file, id, cloudUser, cloudCompany);
    });
    // The reason of a refused restore, queued by the job, is shown before the result.
    QCoreApplication::processEvents();
    // The list is rebuilt with an empty filter whatever the result, before the result box opens.
    emit buildFicheList(QString());
    QString text;
    // Zero is success and a positive result is a count: 3 gives "3 fiche(s)...". A negative result
    // leaves the text empty, the reason having been shown just before.
    if (result == 0)
        text = tr("Restauration réussie") + kBlanks;
    else if (result > 0)
        text = tr("%1 fiche(s) de la sauvegarde n'a(ont) pas pu être restaurée(s) car elle "
                  "est(sont) d'une "
                  "version supérieure à celle du logiciel.")
                   .arg(result);
    showBox(tr("Résultat de restauration"), text);
}

void ParametresDialog::saveContacts()
{
    emit loadingStart();
    SQL_tools* sql = m_sql;
    // No folder is asked for: the contacts go under DOCUMENTS_PATH, so there is no cancelled path
    // to handle.
    const QString folder = DOCUMENTS_PATH;
    const uint id = uint(m_user->idUtilisateur);
    const QString nom = m_user->nom;
    const QString prenom = m_user->prenom;
    const bool ok = poll<bool>([sql, folder, id, nom, prenom]() {
        return sql->saveContactsUser(folder, id, nom, prenom);
    });
    showBox(tr("Résultat sauvegarde"),
            (ok ? tr("Sauvegarde réussie") : tr("Echec de la sauvegarde...")) + kBlanks);
}

void ParametresDialog::restoreContacts()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Sélection du fichier"),
                                                      DOCUMENTS_PATH + QStringLiteral("/Contacts/"),
                                                      QStringLiteral("*.contacts-TOVIK"));
    if (file.isEmpty())
        return;
    close();
    emit loadingStart();
    SQL_tools* sql = m_sql;
    const uint id = uint(m_user->idUtilisateur);
    const int result = poll<int>([sql, file, id]() { return sql->restoreContactsUser(file, id); });
    // The reason of a refused restore, queued by the job, is shown before the result.
    QCoreApplication::processEvents();
    emit buildFicheList(QString());
    QString text;
    // Here -2 has its own meaning, favourites that already exist, and any other value but zero is
    // reported as a failure.
    if (result == 0)
        text = tr("Restauration réussie.") + kBlanks;
    else if (result == -2)
        text = tr("Il existe déjà des contacts dans vos favoris. Restauration impossible.");
    else
        text = tr("Echec de restauration.") + kBlanks;
    showBox(tr("Résultat de restauration"), text);
}
