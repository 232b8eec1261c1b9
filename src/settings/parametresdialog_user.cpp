/*
 * Handles the user's own tab: the name and title, the mail account and the deletion of the whole
 * account. A mail account is tried with a real test message before it is stored, and its password
 * goes to the system keyring, which can fail separately from the database. For that reason the
 * store and remove calls hand back a CredentialStore status beside their result, and two methods
 * turn that status into advice for the user. Deleting the account removes the user first and the
 * archive folders on disk only afterwards.
 */
#include "parametresdialog.h"

#include "parametresdialog_form.h"

#include <qmessageboxx.h>
#include <smtp.h>
#include <societe.h>
#include <sql_tools.h>
#include <utilisateur.h>

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>

namespace {
// In milliseconds: half a minute, handed to Smtp for the test message.
const int kMailTimeoutMs = 30000;
}

// The local database is written first; if that fails, neither m_user nor the cloud is touched.
// refresh comes last so that it runs with the new values in m_user.
void ParametresDialog::ValidUtilisateur()
{
    const QString nom = ui->usereditnom->text();
    const QString prenom = ui->usereditprenom->text();
    const QString title = ui->combotitre->currentText();
    if (!m_user->updateUtilisateurLocal(nom, prenom, title, uint(m_user->idUtilisateur))) {
        qDebug() << " Probleme de mise a jour des données utilisateur";
        return;
    }
    m_user->nom = nom;
    m_user->prenom = prenom;
    m_user->telephone = title;
    m_user->synchroniseCloud(m_company->idCloud);
    refresh();
}

// Accepts an empty field silently. Any other text must match as a whole, so a space before or
// after the address is enough to refuse it, and a refusal empties the password and server fields
// too.
void ParametresDialog::mailChanged()
{
    const QString text = ui->leMail->text();
    if (text.isEmpty())
        return;
    // The classes list capitals only and rely on the case-insensitive option. The last part takes
    // 2 to 10 letters: an ending in ".museum" passes, one in ".x" does not. Being static, the
    // expression is compiled once.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral(
                                           "\\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,10}\\b")),
                                       QRegularExpression::CaseInsensitiveOption);
    if (re.match(text).hasMatch())
        return;
    ui->leMail->clear();
    ui->leMailMdp->clear();
    ui->leServMail->clear();
    ui->comboMail->setCurrentIndex(0);
    showBox(QStringLiteral("Erreur"), QStringLiteral("Format Email incorrect"));
}

void ParametresDialog::butMailClicked()
{
    // isHidden tells whether the panel itself was hidden; isVisible would also be false whenever a
    // parent is not shown, and the toggle would then go the wrong way.
    if (!ui->widgetMail->isHidden()) {
        ui->widgetMail->hide();
        ui->butmail->setIcon(QIcon(QStringLiteral(":/Icon/icon/plus.png")));
    } else {
        ui->widgetMail->show();
        ui->butmail->setIcon(QIcon(QStringLiteral(":/Icon/icon/minus.png")));
    }
}

// Goes from checking the input to sending a message, and stores the account only if the sending
// succeeded. Once the test message has been tried, the placeholder is set again from m_user,
// whatever the outcome.
void ParametresDialog::testEmail()
{
    const QString address = ui->leMail->text();
    QString password = ui->leMailMdp->text();
    // An empty field under the placeholder stands for the stored password of that address.
    if (password.isEmpty() && !m_user->mailMdp.isEmpty() && address == m_user->mail)
        password = m_user->mailMdp;
    if (address.isEmpty() || password.isEmpty()) {
        showBox(tr("Erreur"), tr("Veuillez entrer une adresse Email et un mot de passe."));
        return;
    }
    // Exactly one "@" gives two parts. A text without any gives one and a text with two gives
    // three, and both end here.
    const QStringList parts = address.split(QLatin1Char('@'));
    if (parts.size() != 2) {
        m_user->setMailData(QStringLiteral(""), QStringLiteral(""), QStringLiteral(""), 0);
        return;
    }
    // A server typed by the user is kept. Otherwise the domain "labo.tld" gives "smtp.labo.tld",
    // written into the field so that the user sees the guess and can correct it.
    if (ui->leServMail->text().isEmpty()) {
        if (parts.at(1).isEmpty()) {
            qDebug() << "erreur de détermination de server Email";
            return;
        }
        ui->leServMail->setText(QStringLiteral("smtp.") + parts.at(1));
    }
    // Read back from the field, so that a typed server and a guessed one take the same path.
    const QString server = ui->leServMail->text();
    const int type = ui->comboMail->currentIndex();
    Smtp smtp(address, password, server, type, kMailTimeoutMs);
    smtp.setText(tr("Chromalyne™ test Email") + QStringLiteral(" - ")
                     + QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")),
                 tr("Chromalyne™ test Email : OK"));
    // Valid is said only once the account is stored: a keyring that refuses it must not be
    // preceded by a box saying all is well.
    if (smtp.sendTestMail(address, false)) {
        // Copied before setMailData is called, because the failure branch needs the former values
        // to put them back into m_user.
        const QString oldMail = m_user->mail, oldPassword = m_user->mailMdp,
                      oldServer = m_user->mailServer;
        const int oldType = m_user->mailType;
        CredentialStore::Status secret = CredentialStore::Status::Ok;
        if (m_user->setMailData(address, password, server, type, &secret)) {
            ui->butSupprMail->setEnabled(true);
            Smtp::tellTestMailSent();
        } else {
            // Nothing was stored: the user keeps the account he had, and the fields keep what
            // was typed, for another try once the keyring answers.
            m_user->mail = oldMail;
            m_user->mailMdp = oldPassword;
            m_user->mailServer = oldServer;
            m_user->mailType = oldType;
            showMailSaveFailure(secret);
        }
    } else {
        m_user->setMailData(QStringLiteral(""), QStringLiteral(""), QStringLiteral(""), 0);
    }
    ui->leMailMdp->setPlaceholderText(m_user->mailMdp.isEmpty() ? QString()
                                                                : tr("Mot de passe enregistré"));
}

// Called when the test message went out but setMailData returned false. The box therefore says
// first that the account works, then why it was not kept and what to do before trying again.
void ParametresDialog::showMailSaveFailure(CredentialStore::Status status)
{
    QString why;
    switch (status) {
    case CredentialStore::Status::Ok: // the password was kept, the database row was not written
        why = tr("Le compte n'a pas pu être écrit dans la base de données du logiciel.")
              + QStringLiteral("\n")
              + tr("Cliquez à nouveau sur « Tester et enregistrer » ; si l'erreur persiste, "
                   "redémarrez le "
                   "logiciel.");
        break;
    case CredentialStore::Status::TimedOut:
        why = tr("Le trousseau de clés du système n'a pas répondu à temps : il attend sans doute "
                 "d'être "
                 "déverrouillé.")
              + QStringLiteral("\n")
              + tr("Déverrouillez le trousseau de clés de votre session, puis cliquez à nouveau "
                   "sur « Tester "
                   "et enregistrer ».");
        break;
    case CredentialStore::Status::Locked:
        why = tr("Le mot de passe n'a pas pu être placé dans le trousseau de clés du système "
                 "(Secret Service) : il est verrouillé.")
              + QStringLiteral("\n")
              + tr("Déverrouillez le trousseau de clés de votre session, puis cliquez à nouveau "
                   "sur « Tester et enregistrer ».");
        break;
    // Gathers the remaining statuses, so the text names both possible causes, a locked keyring and
    // an absent one.
    default:
        why =
            tr("Le mot de passe n'a pas pu être placé dans le trousseau de clés du système (Secret "
               "Service) : il est verrouillé ou absent.")
            + QStringLiteral("\n")
            + tr("Déverrouillez ou créez le trousseau de clés de votre session, puis cliquez à "
                 "nouveau sur "
                 "« Tester et enregistrer ».");
        break;
    }
    showBox(tr("Erreur"), tr("Le compte de messagerie est valide, mais il n'a pas été enregistré.")
                              + QStringLiteral("\n") + why);
}

// There is no case for Ok, since deleteMail calls this only for another status; an Ok passed here
// would get the default text.
void ParametresDialog::showMailRemoveFailure(CredentialStore::Status status)
{
    QString why;
    switch (status) {
    case CredentialStore::Status::TimedOut:
        why = tr("Le trousseau de clés n'a pas répondu à temps : il attend sans doute d'être "
                 "déverrouillé.");
        break;
    case CredentialStore::Status::Locked:
        why = tr("Le trousseau de clés est verrouillé.");
        break;
    default:
        why = tr("Le trousseau de clés est absent de votre session ou a refusé la suppression.");
        break;
    }
    showBox(tr("Attention"),
            tr("Le compte de messagerie a été supprimé du logiciel, mais son mot de passe n'a pas "
               "pu être retiré du trousseau de clés du système (Secret Service).")
                + QStringLiteral("\n") + why + QStringLiteral("\n")
                + tr("Déverrouillez le trousseau de clés de votre session, puis cliquez à nouveau "
                     "sur « Supprimer » pour l'en retirer."));
}

// Clears the fields and the user in memory before the stored data, so the account is gone from the
// dialog even if the keyring refuses. The button follows the returned result, while the box
// depends on the keyring status.
void ParametresDialog::deleteMail()
{
    ui->leMail->clear();
    ui->leMailMdp->clear();
    ui->leServMail->clear();
    ui->leMailMdp->setPlaceholderText(QString());
    m_user->deleteMail();
    CredentialStore::Status secret = CredentialStore::Status::Ok;
    const bool cleared = m_sql->deleteUserMailDate(uint(m_user->idUtilisateur), &secret);
    // Left on while the keyring keeps the password, for another try once it answers.
    ui->butSupprMail->setEnabled(!cleared);
    if (secret != CredentialStore::Status::Ok)
        showMailRemoveFailure(secret);
}

void ParametresDialog::on_clbDeleteAccount_clicked()
{
    {
        // Cancel is the default button, so pressing Enter deletes nothing. The standard buttons
        // must be set before button() is called, which would otherwise return null. The block ends
        // the box's life before the deletion starts.
        qmessageboxx ask;
        ask.setWindowTitle(tr("Attention"));
        ask.setText(tr(
            "Vous êtes sur le point de supprimer définitivement votre compte utilisateur ainsi que "
            "les fiches et les archives qui lui sont associées.\nVoulez-vous continuer?"));
        ask.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        ask.button(QMessageBox::Cancel)->setText(tr("Annuler"));
        ask.setDefaultButton(QMessageBox::Cancel);
        if (ask.exec() != QMessageBox::Ok)
            return;
    }
    // Taken before deleteUser, so that the folder names below do not depend on what that call
    // leaves in m_user.
    const QString cloudId = QString::number(m_user->idCloud);
    // On failure the dialog closes as rejected, and neither the archive folders nor the user count
    // has been touched.
    if (!m_user->deleteUser()) {
        showBox(tr("La suppression a échouée"),
                tr("Veuillez vous assurer d'être connecté au service Cloud et que vous n'avez "
                   "aucune commande en "
                   "cours sur le cloud pour supprimer un utilisateur."));
        reject();
        return;
    }
    // The user's archives: under the folder in use and under the default one.
    QStringList folders{m_archivePath + cloudId,
                        DOCUMENTS_PATH + QStringLiteral("Archives/") + cloudId};
    // When the folder in use is the default one, both paths are the same text and one entry
    // remains.
    folders.removeDuplicates();
    for (const QString& folder : folders) {
        // isDir follows links, hence the second test: a real folder is emptied and removed, while
        // for a link only the link goes and its target stays. A path that does not exist meets
        // neither condition.
        const QFileInfo info(folder);
        if (info.isDir() && !info.isSymLink())
            QDir(folder).removeRecursively();
        else if (info.isSymLink())
            QFile::remove(folder);
    }
    m_company->decrementUsers();
    showBox(tr("Suppression réussie"), tr("Votre compte et toutes vos fiches ont été supprimés."));
    // The dialog is closed before the signal is emitted, so receivers of goToUserPage run with it
    // already hidden.
    accept();
    emit goToUserPage();
}
