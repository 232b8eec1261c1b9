// The record list brought in line with the cloud for the logged-in user, run by the main
// window's refresh on a window that is never shown. Every database change is a data-layer job
// on the pool, waited for one at a time.
#include "fiche.h"

#include "fiche_form.h"
#include "qmessageboxx.h"
#include "societe.h"
#include "sql_tools.h"
#include "textedit.h"
#include "utilisateur.h"

#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QThread>
#include <QVBoxLayout>

namespace {

// What the returned pass needs of the local copy of a cloud record.
struct ReturnedCopy
{
    bool found = false;
    bool taken = false; // this user's copy of an order taken at the laboratory
    uint idFiche = 0;
    QString laboratoire, nom, prenom, raison;
};

} // namespace

uint fiche::getNumberOfFicheToUpdate(QList<QList<uint>>* ficheToUpdate, QList<uint>* ficheReturned,
                                     QList<uint>* cloudFicheNotOnLocal,
                                     QList<uint>* cloudFicheBehindLocal)
{
    const uint ids[3] = {societe ? societe->idCloud : 0u, user ? user->idCloud : 0u,
                         user ? uint(qMax(0, user->idUtilisateur)) : 0u};
    emit loadingStartPrincipal();
    SQL_tools* sql = sqlTools;
    QFuture<uint> job = sql->run([=]() {
        return sql->getNumberOfFicheToUpdate(ids, ficheToUpdate, ficheReturned,
                                             cloudFicheNotOnLocal, cloudFicheBehindLocal);
    });
    while (!job.isFinished()) {
        emit loadingIncPrincipal(1);
        QThread::msleep(10);
    }
    emit loadingStopPrincipal();
    const uint tooNew = job.result();
    qInfo() << "nb fiche to update from cloud :" << *ficheToUpdate
            << "local fiche not on cloud :" << *ficheReturned
            << "cloud fiche not on local :" << *cloudFicheNotOnLocal
            << "nbFiche deleted from cloud :" << *cloudFicheBehindLocal;
    return tooNew;
}

uint fiche::getFicheToUpdate(QList<uint> inTransfer)
{
    QList<QList<uint>> plan;
    QList<uint> returned, cloudOnly, behind;
    const uint tooNew = getNumberOfFicheToUpdate(&plan, &returned, &cloudOnly, &behind);
    emit setUiActive();

    SQL_tools* sql = sqlTools;
    const uint idCloudUser = user ? user->idCloud : 0u;
    const uint idUser = user ? uint(qMax(0, user->idUtilisateur)) : 0u;

    // Download pass: new orders for the company and progress made on the other side.
    if (!plan.isEmpty()) {
        emit loadingStartPrincipal();
        emit setUiInactive();
        const int n = plan.size();
        uint entry[5] = {0, idCloudUser, idUser, 0, 0};
        for (int i = 0; i < n; ++i) {
            entry[3] = plan.at(i).value(0);
            entry[4] = plan.at(i).value(1);
            emit loadingTextPrincipal(tr("Téléchargement fiche ") + QString::number(i + 1)
                                      + QStringLiteral(" / ") + QString::number(n));
            const uint* record = entry;
            sql->run([sql, record]() { return sql->getFicheToUpdate(record); }).waitForFinished();
            emit loadingIncPrincipal(int(100.0 / n));
        }
        emit loadingStopPrincipal();
        emit setUiActive();
    }

    if (!behind.isEmpty()) {
        qmessageboxx box;
        box.setWindowTitle(tr("Rejet de la Prothèse :"));
        box.setText(tr("Erreur"));
        box.exec();
    }

    // Recovery pass: the user's records that exist only on the cloud.
    if (!cloudOnly.isEmpty()) {
        emit loadingStartPrincipal();
        emit setUiInactive();
        const int n = cloudOnly.size();
        for (int i = 0; i < n; ++i) {
            const uint id = cloudOnly.at(i);
            emit loadingTextPrincipal(tr("Mise à jour fiche Cloud ") + QString::number(i + 1)
                                      + QStringLiteral(" / ") + QString::number(n));
            sql->run([sql, id, idUser]() { return sql->saveCloudFicheOnLocal(id, idUser); })
                .waitForFinished();
            emit loadingIncPrincipal(int(100.0 / n));
        }
        emit loadingStopPrincipal();
        emit setUiActive();
    }

    // Returned pass: orders the laboratory handed back, or whose cloud row is gone.
    const int n = returned.size();
    for (int i = 0; i < n; ++i) {
        const uint id = returned.at(i);
        const ReturnedCopy copy =
            sql->run([sql, id, idCloudUser]() {
                   ReturnedCopy c;
                   QSqlQuery q = sql->getInfoLocalFicheDeletedFromCloud(id, idCloudUser);
                   if (q.next()) {
                       c.found = true;
                       c.idFiche = q.value(0).toUInt();
                       c.laboratoire = q.value(1).toString();
                       c.nom = q.value(2).toString();
                       c.prenom = q.value(3).toString();
                       c.raison = q.value(7).toString();
                       c.taken = idCloudUser != 0 && q.value(8).toUInt() == idCloudUser;
                   }
                   return c;
               })
                .result();
        // A record a background job is sending or downloading ends the pass: it and the
        // entries after it wait for the next synchronisation.
        if (copy.found && inTransfer.contains(copy.idFiche))
            break;
        if (!copy.found) {
            // No local record of this user to archive: the data layer archives nothing for 0.
            sql->run([sql, id, idCloudUser]() {
                   return sql->deleteLocalFicheWithIdcloud(id, idCloudUser, 0u);
               })
                .waitForFinished();
            // The company's untaken copy is left, though the order is no longer this user's
            // to take: taken by another user, rejected or gone.
            leaveIncomingCopies(id, inTransfer);
        } else if (copy.taken && sqlTools->requestArchive(copy.idFiche).isEmpty()) {
            // The laboratory's own copy leaves the local database with the order: only once
            // its archive copy exists (written on this thread, see leaveIncomingCopies).
            qWarning().noquote() << "Synchro: no archive copy of case" << copy.idFiche << "of order"
                                 << id << ": kept for the next synchronisation";
        } else {
            emit reloadFiche(copy.idFiche);
            showRejectionDialog(copy.idFiche, copy.nom, copy.prenom, copy.laboratoire, copy.raison);
            emit disableFiche(copy.idFiche);
            emit loadingStartPrincipal();
            emit loadingTextPrincipal(tr("Mise à jour fiche local : ") + QString::number(i + 1)
                                      + QStringLiteral(" / ") + QString::number(n));
            sql->run([sql, id, idCloudUser]() {
                   return sql->restoreLocalFicheDeletedFromCloud(id, idCloudUser);
               })
                .waitForFinished();
            sql->run([sql, id, idCloudUser]() { return sql->deleteCloudFiche(id, idCloudUser); })
                .waitForFinished();
            emit loadingIncPrincipal(100 / n);
            emit loadingStopPrincipal();
            emit ficheCloseUpdate(copy.idFiche);
        }
        ui->mainwidget->hide();
    }

    closeFiche();
    return tooNew;
}

bool fiche::isRecordHeld(uint idFiche, const QList<uint>& inTransfer)
{
    bool held = inTransfer.contains(idFiche);
    if (!held)
        emit recordHeld(idFiche, &held);
    return held;
}

void fiche::leaveIncomingCopies(uint idCloudFiche, const QList<uint>& inTransfer)
{
    SQL_tools* sql = sqlTools;
    const uint company = societe ? societe->idCloud : 0u;
    const QList<uint> copies = sql->run([sql, idCloudFiche, company]() {
                                      return sql->getLocalIncomingCopies(idCloudFiche, company);
                                  })
                                   .result();
    for (uint copy : copies) {
        if (isRecordHeld(copy, inTransfer)) {
            qInfo().noquote() << "Synchro: case" << copy << "of order" << idCloudFiche
                              << "is open or in transfer: kept for the next synchronisation";
            continue;
        }
        // The main window writes the archive on this thread before the request returns (from
        // a pool job it would wait for this thread, which waits for the job). The case may be
        // opened while the archive is printed: it is asked again before the deletion.
        emit setUiInactive();
        const bool archived = !sqlTools->requestArchive(copy).isEmpty();
        bool removed = false;
        if (!archived) {
            qWarning().noquote() << "Synchro: no archive copy of case" << copy << "of order"
                                 << idCloudFiche << ": kept for the next synchronisation";
        } else if (isRecordHeld(copy, inTransfer)) {
            qInfo().noquote() << "Synchro: case" << copy << "of order" << idCloudFiche
                              << "was opened meanwhile: kept for the next synchronisation";
        } else {
            removed = sql->run([sql, copy, idCloudFiche, company]() {
                             return sql->deleteLocalIncomingCopy(copy, idCloudFiche, company);
                         })
                          .result();
            qInfo().noquote() << "Synchro: untaken copy" << copy << "of order" << idCloudFiche
                              << (removed ? "archived and removed" : "archived, not removed");
        }
        emit setUiActive();
        if (removed)
            emit FicheUIdelete(copy);
    }
}

void fiche::showRejectionDialog(uint idFiche, const QString& nom, const QString& prenom,
                                const QString& nomSociete2, const QString& reason)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("RejectionDialog"));
    dialog.setStyleSheet(QStringLiteral("background: rgb(93,93,93);color: white;"));
    dialog.setWindowFlags((Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                           | Qt::WindowCloseButtonHint)
                          & ~Qt::WindowContextHelpButtonHint);
    dialog.setMinimumSize(100, 100);
    dialog.setWindowIcon(
        QIcon(QStringLiteral(":/Icon/icon/LOGO CHROMALYNE SOFT version b blanche.png")));
    dialog.setWindowTitle(tr("Rejet de commande"));
    auto* layout = new QVBoxLayout(&dialog);

    // Patient and laboratory names come from outside: shown as plain text.
    auto* label =
        new QLabel(tr("La commande numéro : ") + QString::number(idFiche) + QLatin1Char('\n')
                       + tr("concernant le patient: ") + nom + QLatin1Char(' ') + prenom
                       + QLatin1Char('\n') + tr("a été rejetée par la société :  ") + nomSociete2,
                   &dialog);
    label->setObjectName(QStringLiteral("labRejection"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);

    auto* line = new QFrame(&dialog);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);

    if (!reason.isEmpty()) {
        auto* caption =
            new QLabel(tr("Le laboratoire a indiqué le motif de refus suivant :"), &dialog);
        caption->setObjectName(QStringLiteral("labReason"));
        caption->setWordWrap(true);
        layout->addWidget(caption);
        auto* text = new textEdit(&dialog);
        text->setObjectName(QStringLiteral("textReason"));
        text->setPlainText(reason);
        text->setReadOnly(true);
        layout->addWidget(text);
    } else {
        auto* caption =
            new QLabel(tr("Le laboratoire n'a pas indiqué de motif de refus."), &dialog);
        caption->setObjectName(QStringLiteral("labReason"));
        caption->setWordWrap(true);
        layout->addWidget(caption);
    }

    auto* ok = new QPushButton(tr("Ok"), &dialog);
    ok->setObjectName(QStringLiteral("butRejectionOk"));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(ok);
    dialog.exec();
}
