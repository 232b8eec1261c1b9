// After sending: the laboratory ships ("TERMINER"), the sender closes ("ARCHIVER"), and a
// record that left by print or mail is archived. Each ends with the record's archive PDF.
#include "fiche.h"

#include "fiche_form.h"
#include "printer.h"
#include "qmessageboxx.h"
#include "shippingdatedialog.h"
#include "societe.h"
#include "sql_tools.h"
#include "utilisateur.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QtConcurrent>

namespace {

// Polls a pool job on the interface thread, keeping the window's progress bar alive.
template <typename T>
T waitPolling(fiche* window, QFuture<T> job)
{
    while (!job.isFinished()) {
        window->loadingIncFiche(1);
        QThread::msleep(10);
    }
    return job.result();
}

} // namespace

bool fiche::runProgressStep()
{
    switch (avancement) {
    case 1:
        shipOrder();
        return true;
    case 2:
        closeOrder();
        return true;
    case 4:
        archiveOrder();
        return true;
    default:
        if (avancement >= 3) {
            closeFiche();
            return true;
        }
        return false;
    }
}

bool fiche::confirmArchiving()
{
    qmessageboxx box;
    box.setStyleSheet(QStringLiteral("QWidget {background: rgb(93,93,93);color: white;}"));
    box.setWindowTitle(tr("Validation"));
    box.setText(tr("Vous êtes sur le point de finaliser la fiche, elle sera "
                   "archivée.\n\nVoulez-vous continuer?"));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.button(QMessageBox::Cancel)->setText(tr("Annuler"));
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

bool fiche::checkCloudReachable()
{
    emit setUiInactive();
    setEnabled(false);
    const bool online = sqlTools->checkInternetConnection();
    if (!online)
        showErrorBox(tr("Erreur de connexion"),
                     tr("Connexion au service cloud impossible. Veuillez vérifier le bon "
                        "fonctionnement de votre connexion internet."));
    emit setUiActive();
    setEnabled(true);
    return online;
}

void fiche::shipOrder()
{
    if (idFiche == 0) {
        qWarning("fiche::shipOrder() : no record loaded");
        return;
    }
    ShippingDateDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!checkCloudReachable())
        return;

    const QVector<uint> pair{idCloudFiche, idFiche};
    loadingStartFiche(true);
    loadingIncFiche(1);

    const QDate date = dialog.shippingDate();
    QDateTime shipping;
    if (date.isValid())
        shipping = QDateTime(date, QTime(0, 0));
    dateDeliver = shipping;
    sqlTools->changeDateDeliver(idFiche, date);

    // The main window writes the archive copy from this window, still open and complete.
    // The job deletes this copy of the record: without its archive nothing would be left here.
    if (!archiveBeforeLeaving()) {
        loadingStopFiche(false);
        showArchiveError();
        return;
    }

    SQL_tools* sql = sqlTools;
    const bool shipped = waitPolling(this, QtConcurrent::run([sql, pair, shipping]() {
                                         return sql->update_fiche_to_avancement_2(pair, shipping);
                                     }));
    loadingStopFiche(false);
    if (!shipped) {
        // The laboratory's copy is still there and the order still waits: keep it listed.
        showErrorBox(tr("Erreur"), tr("L'envoi de la prothèse n'a pas pu être enregistré sur le "
                                      "Cloud. La fiche est conservée, veuillez réessayer."));
        return;
    }
    emit FicheUIdelete(idFiche);
    closeFiche();
}

void fiche::closeOrder()
{
    if (idFiche == 0) {
        qWarning("fiche::closeOrder() : no record loaded");
        return;
    }
    if (!confirmArchiving())
        return;
    if (!checkCloudReachable())
        return;

    loadingStartFiche(true);
    loadingIncFiche(1);
    // The job deletes the record everywhere: its archive is all that is left of it.
    if (!archiveBeforeLeaving()) {
        loadingStopFiche(true);
        showArchiveError();
        return;
    }

    const QVector<uint> pair{idCloudFiche, idFiche};
    SQL_tools* sql = sqlTools;
    const bool closed = waitPolling(
        this, QtConcurrent::run([sql, pair]() { return sql->update_fiche_to_avancement_3(pair); }));
    loadingStopFiche(true);
    if (!closed) {
        showErrorBox(tr("Erreur"), tr("La fiche n'a pas pu être clôturée sur le Cloud. Elle est "
                                      "conservée, veuillez réessayer."));
        return;
    }
    emit FicheUIdelete(idFiche);
    closeFiche();
}

void fiche::archiveOrder()
{
    if (idFiche == 0) {
        qWarning("fiche::archiveOrder() : no record loaded");
        return;
    }
    if (!confirmArchiving())
        return;

    // The archive copy comes first: the record is only deleted once its PDF is on disk.
    if (!archiveBeforeLeaving()) {
        showArchiveError();
        return;
    }
    if (!sqlTools->deleteLocalFiche(idFiche)) {
        showErrorBox(tr("Erreur"),
                     tr("La fiche a été archivée mais n'a pas pu être retirée de la liste."));
        return;
    }
    emit FicheUIdelete(idFiche);
    closeFiche();
}

bool fiche::archiveBeforeLeaving()
{
    // The copy must be this record's own: the main window reports the file it wrote for it.
    return !sqlTools->requestArchive(idFiche).isEmpty();
}

void fiche::showArchiveError()
{
    showErrorBox(tr("Erreur d'archivage"),
                 tr("L'archive PDF de la fiche n'a pas pu être créée. La fiche est conservée."));
}

QString fiche::archiveFolder()
{
    // As the print service resolves it: the chosen folder when it is usable, else the default.
    QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    const QString chosen = settings.value(QStringLiteral("archivePath")).toString();
    const QFileInfo info(chosen);
    if (settings.contains(QStringLiteral("archivePath")) && info.isDir() && info.isWritable())
        return chosen;
    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    return (docs.isEmpty() ? QString() : docs.first()) + QStringLiteral("/CHROMALYNE/Archives");
}
