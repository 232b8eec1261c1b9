// The refresh of the case lists from the cloud, and the automatic acceptance and export of the
// orders that reach a laboratory set to handle them without a person.
#include "hueward.h"

#include "hueward_form.h"

#include "fiche.h"
#include "labpreferences.h"
#include "messenger.h"
#include "printer.h"
#include "qmessageboxx.h"
#include "safepath.h"
#include "societe.h"
#include "sql_tools.h"
#include "tovik_globals.h"
#include "utilisateur.h"

#include <JlCompress.h>

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

namespace {

// Names the export in the temporary folder and in the zip alike, since JlCompress names an entry
// after its file.
const char* const EXPORT_FILE_NAME = "patientFile.file-user-TOVIK";

// Checks the job every 10 ms and handles events in between. Slots can therefore run in the middle
// of a caller, so state shared with them may have changed when this returns.
template <typename T>
void waitFor(const QFuture<T>& job)
{
    // The interface stays live (and queued transfer signals arrive) while the pool works.
    while (!job.isFinished()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

// Variant for jobs with a result. The job has finished by the time result() is called, so that
// call does not block the interface.
template <typename T>
T waitPolling(QFuture<T> job)
{
    waitFor(job);
    return job.result();
}

} // namespace

// Same folding as parseOrderPreferences: one "needed" is enough to switch a flag on for good, and
// the last folder wins. It also reads the automatic acceptance, which the order box has no use
// for.
Hueward::RefreshPreferences Hueward::parseRefreshPreferences(const QString& preferences)
{
    RefreshPreferences prefs;
    for (const QPair<QString, QString>& item : LabPreferences::items(preferences)) {
        const QString& key = item.first;
        const bool needed = item.second == QLatin1String("needed");
        if (key == QLatin1String("prefAutoAccept")) {
            prefs.autoAccept = prefs.autoAccept || needed;
        } else if (key == QLatin1String("prefFicheAuto")) {
            prefs.autoExport = prefs.autoExport || needed;
        } else if (key == QLatin1String("prefFicheAutoName")) {
            prefs.useName = prefs.useName || needed;
        } else if (key == QLatin1String("prefAutoAcceptFolder")) {
            prefs.folder = LabPreferences::folderOfStored(item.second);
        }
    }
    return prefs;
}

// Finds a free name and creates the file at once, so that the name is taken. The caller has to
// fill the file or remove it. An empty result means that no file was created. The names come in by
// value because they are cleaned in place.
QString Hueward::autoExportZipPath(const QString& folder, QString practice, QString patient,
                                   QString number, uint idCloudFiche)
{
    Tovik_Globals::removeUnwantedCharacters(practice);
    Tovik_Globals::removeUnwantedCharacters(patient);
    Tovik_Globals::removeUnwantedCharacters(number);
    // The three names go in with one arg() call, so a "%2" inside a name is not mistaken for a
    // placeholder, as it could be with chained calls.
    const QString stem = QStringLiteral("%1 - %2 - %3").arg(practice, patient, number);
    // Another order with the same names may already lie there: it is never replaced.
    QString error;
    const QString path = SafePath::createFree(
        folder, stem,
        [idCloudFiche](int n) {
            // For the stem "A - B - 12" and cloud number 77, the tries are "A - B - 12.zip", "A -
            // B - 12 - 77.zip", "A - B - 12 - 77 (2).zip" and so on, up to kZipNameTries.
            if (n == 0)
                return QStringLiteral(".zip");
            if (n == 1)
                return QStringLiteral(" - %1.zip").arg(idCloudFiche);
            return QStringLiteral(" - %1 (%2).zip").arg(idCloudFiche).arg(n);
        },
        kZipNameTries, &error);
    // An error text means that creating the file failed. Without one, all the names tried were
    // already in use.
    if (path.isEmpty() && !error.isEmpty())
        qWarning().noquote() << "Export: cannot create a zip in" << folder << ":" << error;
    else if (path.isEmpty())
        qWarning().noquote() << "Export: no free zip name in" << folder;
    return path;
}

// Does nothing while the loading bar is shown or a transfer is pending. Otherwise it synchronises
// with the cloud when it can, exports waiting orders if the preferences ask for it, and rebuilds
// the lists last, so that they show the result of both steps. Being offline skips only the
// synchronisation.
void Hueward::on_refreshFiches_clicked()
{
    if (loadingBar->isVisible())
        return;
    if (!downloadList.isEmpty())
        return;

    setEnabled(false);
    const bool online =
        sqlTools->checkInternetConnection() && user->idCloud != 0 && company->idCloud != 0;
    setEnabled(true);

    if (!online) {
        // The text is no date, so this yields an invalid QDate, the mark of an unknown cloud date.
        cloudDate = QDate::fromString(QStringLiteral("nullDate"));
    } else {
        cloudDate = sqlTools->getCloudDate();
        ui->headWidget->setEnabled(false);
        // This window stays hidden and loads no case. It only runs the synchronisation, and
        // createNewFiche connects its progress signals to the loading bar.
        fiche* sync = createNewFiche();
        const uint tooNew = sync->getFicheToUpdate(QList<uint>(downloadList));
        delete sync;
        ui->headWidget->setEnabled(true);
        if (tooNew > 0 && messages)
            messages->addMessageWarning(tr("%1 fiche(s) n'a(ont) pas pu étre récupérée(s) sur le "
                                           "Cloud car votre version du logiciel "
                                           "est plus ancienne. Veuillez mettre à jour votre "
                                           "logiciel pour la(les) récupérer.")
                                            .arg(tooNew),
                                        2);
    }

    const RefreshPreferences prefs =
        parseRefreshPreferences(sqlTools->getProsthesistPreferencesLocal(company->idCloud));

    // Both settings are needed. With export alone, an order is exported only after someone accepts
    // it in the order box.
    if (prefs.autoAccept && prefs.autoExport) {
        const QList<QPair<uint, uint>> orders =
            sqlTools->getProsthesistNonAcceptedFiches(company->idCloud);
        qDebug() << "Fiches to accept and export automatically :" << orders;
        const int n = orders.size();
        if (n >= 1) {
            bool allDone = true;
            loadingStart();
            for (int i = 0; i < n; ++i) {
                // Each order gets a window of its own, never shown and deleted after the export
                // whether that worked or not.
                auto* window = new fiche(sqlTools, user, company, this, printService);
                loadingBar->setFormat(tr("Export automatique de la fiche")
                                      + QStringLiteral(" %1/%2").arg(i + 1).arg(n));
                QCoreApplication::processEvents();
                if (isLoading) {
                    repaint();
                    if (loadingBar->value() > 99)
                        loadingBar->setValue(0);
                    // The bar starts each order at its share of the batch: with four orders at 0,
                    // 25, 50 and 75.
                    loadingBar->setValue(int(float(i) * (100.0f / float(n))));
                    QCoreApplication::processEvents();
                }
                const bool done =
                    autoExportUnacceptedFiche
                    && autoExportUnacceptedFiche(window, orders[i].first, orders[i].second,
                                                 prefs.folder, prefs.useName);
                delete window;
                // The first failure ends the batch. Orders already exported stay so, and the rest
                // are not touched in this run.
                if (!done) {
                    allDone = false;
                    break;
                }
            }
            loadingStop();
            qmessageboxx result;
            if (allDone) {
                result.setWindowTitle(tr("Information"));
                result.setText(tr("Les fiches ont été exportées automatiquement dans le dossier %1")
                                   .arg(prefs.folder));
            } else {
                result.setWindowTitle(tr("Erreur"));
                result.setText(tr("Erreur lors de l'export automatique des fiches"));
            }
            result.setStandardButtons(QMessageBox::Ok);
            // A false flag silences one result box. It is set back below, so the next batch
            // reports again.
            if (showAutoExportResult)
                result.exec();
            showAutoExportResult = true;
        }
    }

    build_fiche_list(QString());
    ui->searchCours->clear();
    ui->searchtermine->clear();
    setIconFicheOnCloud(0);
}

// Exports one order in a fixed sequence: load, associate with the user, decode, print, save, zip,
// archive, then change the state. A failed load, zip or archive stops the sequence, and the result
// is true only if the final change succeeded too. The window stays the caller's to delete.
bool Hueward::autoExportOrder(fiche* window, uint idFiche, uint idCloudFiche, QString folder,
                              bool useName)
{
    if (!window)
        return false;
    // Checked before the order is touched, so a folder that cannot be created leaves it as it was.
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        return false;

    // Moves the bar only while a loading is shown, but handles pending events in either case.
    auto step = [this](int p) {
        if (isLoading) {
            repaint();
            if (loadingBar->value() > 99)
                loadingBar->setValue(0);
            loadingBar->setValue(p);
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    };

    step(0);
    // A record that cannot be loaded is left unaccepted for a person to look at.
    if (!window->connect(idFiche))
        return false;
    window->associateUser2ToFiche(idFiche, idCloudFiche, user->idCloud);
    // Only the decoding goes to the pool. buildFiche needs its data and stays on the interface
    // thread, so the wait has to come first.
    waitFor(QtConcurrent::run([window] { window->constructData(); }));
    step(15);
    window->buildFiche();
    step(30);

    // The folder and its contents are deleted on each return, so only what went into the zip
    // outlasts this function.
    QTemporaryDir tmp;
    const QString pdfPath = tmp.path() + QStringLiteral("/order.pdf");
    const QString exportPath = tmp.path() + QLatin1Char('/') + QLatin1String(EXPORT_FILE_NAME);
    if (printService)
        printService->printArchiveForExport(printService->ownPrinter(), window, pdfPath, useName);
    step(45);

    QString nom = window->nom;
    QString prenom = window->prenom;
    // Without useName the export carries the cloud number in place of the patient's names.
    if (!useName) {
        nom = QString::number(idCloudFiche);
        prenom.clear();
    }
    // A local copy lets the jobs below capture the pointer by value instead of capturing this.
    SQL_tools* tools = sqlTools;
    // If the temporary folder could not be created, no job is started and the save counts as
    // failed.
    const bool saved =
        tmp.isValid() && waitPolling(QtConcurrent::run([=] {
            return tools->saveFicheExport(exportPath, idFiche, idCloudFiche, nom, prenom);
        }));
    step(60);
    qDebug() << "Save fiche export :" << (saved ? "true" : "false");

    // The zip's name is taken only once there is something to put in it.
    const QString zipPath = saved
                                ? autoExportZipPath(folder, window->nom_societe1,
                                                    window->prenom + QLatin1Char(' ') + window->nom,
                                                    window->getNumBonCommande(), idCloudFiche)
                                : QString();
    // An empty path stands for a failed save as well as for no free name. Either way nothing is
    // compressed, and the message below is shown.
    const bool zipped =
        !zipPath.isEmpty() && JlCompress::compressFiles(zipPath, {pdfPath, exportPath});
    if (!zipped && !zipPath.isEmpty())
        QFile::remove(zipPath); // the name taken for this zip only
    step(75);
    if (!zipped) {
        qDebug() << "Error while exporting autoFiche zip file";
        qmessageboxx box;
        box.setWindowTitle(tr("Erreur"));
        box.setText(tr("Erreur lors de l'export automatique.") + QLatin1Char(' ')
                    + tr("Causes possibles :\n\t- Utilisation de caractères spéciaux dans le nom "
                         "de dossier\n\t- "
                         "Problème de droit en écriture\n\t- Espace disque insuffisant"));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return false;
    }
    qDebug() << "Zip file saved";
    // The state change deletes the laboratory's copy: only once its own archive is written.
    if (ArchiveFiche(idFiche).isEmpty()) {
        showArchiveError();
        return false;
    }
    step(90);

    const QDateTime now = QDateTime::currentDateTime();
    // The cloud number comes first here and the local one second, the reverse of the array given
    // to associateuser2ToFiche. Both are plain uint, so the compiler would not notice a swap.
    const bool shipped = waitPolling(QtConcurrent::run([=] {
        return tools->update_fiche_to_avancement_2(QVector<uint>{idCloudFiche, idFiche}, now);
    }));
    step(100);
    return shipped;
}
