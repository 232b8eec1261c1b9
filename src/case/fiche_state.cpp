#include "fiche.h"

#include "printer.h"
#include "qcalendartovik.h"
#include "qmessageboxx.h"
#include "sql_tools.h"

#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

bool confirmClosing()
{
    qmessageboxx box;
    box.setStyleSheet(QStringLiteral("QWidget {background: rgb(93,93,93);color: white;}"));
    box.setWindowTitle(fiche::tr("Validation"));
    box.setText(fiche::tr("Vous êtes sur le point de finaliser la fiche, elle sera "
                          "archivée.\n\nVoulez-vous continuer?"));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.button(QMessageBox::Cancel)->setText(fiche::tr("Annuler"));
    return box.exec() == QMessageBox::Ok;
}

} // namespace

bool fiche::archiveRecord()
{
    // Nothing is archived for a record that was never stored.
    if (idFiche == 0)
        return false;
    if (!m_printService) {
        emit sqlTools->archiveFiche(idFiche);
        return true;
    }
    const bool written = m_printService->Archive(this);
    return written && QFileInfo(m_printService->lastArchiveFile()).size() > 0;
}

bool fiche::internetOrRefuse()
{
    emit setUiInactive();
    setEnabled(false);
    if (!sqlTools->checkInternetConnection()) {
        showErrorBox(tr("Erreur de connexion"),
                     tr("Connexion au service cloud impossible. Veuillez vérifier le bon "
                        "fonctionnement de votre connexion internet."));
        emit setUiActive();
        setEnabled(true);
        return false;
    }
    emit setUiActive();
    setEnabled(true);
    return true;
}

bool fiche::waitForJob(const std::function<bool()>& job)
{
    QFuture<bool> running = QtConcurrent::run(job);
    while (!running.isFinished()) {
        loadingIncFiche(1);
        QThread::msleep(10);
    }
    return running.result();
}

void fiche::shipOrder()
{
    if (idFiche == 0)
        return;
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("shipDialog"));
    dialog.setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                          | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(tr("Validation de la commande"));
    dialog.setStyleSheet(QStringLiteral("QWidget{background: rgb(93,93,93);color: "
                                        "white;}QPushButton:focus:!hover{ border:none; }"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text =
        new QLabel(tr("Vous êtes sur le point de finaliser la fiche, elle sera alors archivée.")
                       + QLatin1Char('\n')
                       + tr("Vous pouvez renseigner la date d'envoi de la prothèse réalisée."),
                   &dialog);
    layout->addWidget(text);
    auto* calendar = new qCalendarTovik(&dialog);
    calendar->setObjectName(QStringLiteral("shipCalendar"));
    calendar->setMinimumDate(QDate::currentDate().addDays(-30));
    calendar->setMaximumDate(QDate::currentDate().addDays(200));
    calendar->setSelectedDate(QDate::currentDate());
    layout->addWidget(calendar);
    auto* withDate = new QCheckBox(tr("Renseigner une date d'envoi"), &dialog);
    withDate->setObjectName(QStringLiteral("shipWithDate"));
    withDate->setChecked(true);
    layout->addWidget(withDate);
    auto* row = new QWidget(&dialog);
    auto* rowLayout = new QHBoxLayout(row);
    auto* cancel = new QPushButton(tr("Annuler"), row);
    auto* ok = new QPushButton(tr("Valider"), row);
    rowLayout->addWidget(cancel);
    rowLayout->addWidget(ok);
    layout->addWidget(row);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(withDate, &QCheckBox::toggled, &dialog, [calendar, &dialog](bool on) {
        calendar->setVisible(on);
        dialog.adjustSize();
    });
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!internetOrRefuse())
        return;
    const QVector<uint> pair{idCloudFiche, idFiche};
    loadingStartFiche(true);
    loadingIncFiche(1);
    QDateTime shipped;
    if (withDate->isChecked())
        shipped = QDateTime(calendar->selectedDate(), QTime(0, 0));
    dateDeliver = shipped;
    sqlTools->changeDateDeliver(idFiche, shipped.date());
    if (!archiveRecord()) {
        loadingStopFiche(true);
        showErrorBox(
            tr("Erreur"),
            tr("La copie d'archive de la fiche n'a pas pu être écrite. La fiche n'a pas été "
               "finalisée."));
        return;
    }
    SQL_tools* sql = sqlTools;
    const bool done = waitForJob(
        [sql, pair, shipped]() { return sql->update_fiche_to_avancement_2(pair, shipped); });
    loadingStopFiche(!done);
    if (!done) {
        showErrorBox(
            tr("Erreur"),
            tr("La fiche n'a pas pu être finalisée sur le service cloud. Elle reste dans la "
               "liste; veuillez réessayer."));
        return;
    }
    emit FicheUIdelete(idFiche);
    closeFiche();
}

void fiche::closeOrder()
{
    if (idFiche == 0 || !confirmClosing())
        return;
    if (!internetOrRefuse())
        return;
    loadingStartFiche(true);
    loadingIncFiche(1);
    if (!archiveRecord()) {
        loadingStopFiche(true);
        showErrorBox(
            tr("Erreur"),
            tr("La copie d'archive de la fiche n'a pas pu être écrite. La fiche n'a pas été "
               "archivée."));
        return;
    }
    SQL_tools* sql = sqlTools;
    const QVector<uint> pair{idCloudFiche, idFiche};
    const bool done = waitForJob([sql, pair]() { return sql->update_fiche_to_avancement_3(pair); });
    loadingStopFiche(true);
    if (!done) {
        showErrorBox(
            tr("Erreur"),
            tr("La fiche n'a pas pu être archivée sur le service cloud. Elle reste dans la "
               "liste; veuillez réessayer."));
        return;
    }
    emit FicheUIdelete(idFiche);
    closeFiche();
}

void fiche::archiveSentOutsideCloud()
{
    if (idFiche == 0 || !confirmClosing())
        return;
    // The record leaves the list only once its archive copy exists.
    if (!archiveRecord()) {
        showErrorBox(
            tr("Erreur"),
            tr("La copie d'archive de la fiche n'a pas pu être écrite. La fiche est conservée."));
        return;
    }
    sqlTools->deleteLocalFiche(idFiche);
    emit FicheUIdelete(idFiche);
    closeFiche();
}
