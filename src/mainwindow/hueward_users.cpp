// The user page: the company's users, login and logout, adding a user, the head bar's
// settings and import buttons.
#include "hueward.h"

#include "hueward_form.h"
#include "qdialogadduser.h"
#include "userbutton.h"

#include "fiche.h"
#include "flowlayout.h"
#include "messenger.h"
#include "parametresdialog.h"
#include "qmessageboxx.h"
#include "societe.h"
#include "sql_tools.h"
#include "utilisateur.h"

#include <QDebug>
#include <QProgressBar>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <QVariant>

namespace {

QString userHeadText(const utilisateur* u)
{
    return u->telephone + QLatin1Char(' ') + u->nom + QLatin1Char(' ') + u->prenom;
}

} // namespace

// The returned count is the one kept by company, not the number of rows read below.
// ShowUserSelectionWidget relies on it to decide whether a first user must be entered.
int Hueward::build_user_connection_list()
{
    const int n = int(company->getNbUser());
    ui->label_societe_name->setText(company->nom);
    // takeAt hands over the item but does not delete its widget, so both are deleted here. The
    // buttons go at once, so a rebuild must not be started from a button's own sendId.
    while (QLayoutItem* item = userListLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QSqlQuery query = sqlTools->selectUserForLogin();
    while (query.next()) {
        auto* button = new userButton();
        button->setObjectName(QStringLiteral("userButton"));
        button->setFixedHeight(100);
        // The column numbers follow the SELECT behind selectUserForLogin: 0 surname, 1
        // description, 3 id, 4 title. A change of its column order has to be made here too.
        button->setuserId(query.value(3).toUInt());
        const QString title = query.value(4).toString();
        const QString surname = query.value(0).toString();
        button->setText(title.isEmpty() ? surname : title + QLatin1Char(' ') + surname);
        button->setIcon(QIcon(QStringLiteral(":/Icon/icon/user2.png")));
        button->setIconSize(QSize(50, 50));
        button->setDescription(QLatin1Char(' ') + query.value(1).toString());
        userListLayout->addWidget(button);
        connect(button, &userButton::sendId, this, &Hueward::get_id_from_userbutton);
    }
    return n;
}

// The local login comes first, then the cloud steps. The main page opens only for a user who ends
// up with a cloud id; otherwise the user page stays and an error box is shown.
void Hueward::get_id_from_userbutton(uint id)
{
    if (!user->connect(id)) {
        qDebug().noquote() << " HW : Failed to connect with user id : " + QString::number(id);
        return;
    }
    qDebug().noquote() << "HW : User connected name :   " + user->nom + "; surname :  "
                              + user->prenom + " ; idCloud = " + QString::number(user->idCloud);
    if (user->idCloud == 0 && company->idCloud != 0) {
        if (user->registerOnCloud(company->idCloud) != 0)
            qDebug().noquote() << " But has just been, so he's on now";
    }
    // Reads idCloud again, so a user registered just above is synchronised in the same login,
    // provided the registration filled that field.
    if (user->idCloud != 0 && company->idCloud != 0) {
        if (user->synchroniseCloud(company->idCloud))
            qDebug().noquote() << " User synchro on cloud OK";
    }
    if (user->idCloud != 0) {
        ShowPrincipalWidget();
        return;
    }
    qDebug().noquote() << "No user cloud id";
    qmessageboxx box;
    box.setWindowTitle(tr("Erreur de connexion"));
    box.setText(tr("Connexion au service cloud impossible. Veuillez vérifier le bon fonctionnement "
                   "de votre connexion internet."));
    box.exec();
}

void Hueward::ShowPrincipalWidget()
{
    ui->UserWidget->hide();
    ui->principalWidget->show();
    const QFont current = ui->LabelUserName->font();
    // Built from family and size alone, so bold, italic and other settings of the label's font are
    // dropped.
    QFont font(current.family());
    font.setPointSize(current.pointSize());
    ui->LabelUserName->setFont(font);
    ui->LabelUserName->setText(userHeadText(user));
    ui->fichewidget->setCurrentIndex(0);
    on_refreshFiches_clicked();
    // Growing and shrinking by one pixel makes Qt lay the window out again while its size ends
    // unchanged.
    resize(width(), height() + 1);
    resize(width(), height() - 1);
    checkCloudNotifications();
}

void Hueward::clearFicheCoursList()
{
    while (QLayoutItem* item = ficheCoursLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The selected tiles were just deleted, so their pointers must not stay in the selection.
    compareSelection.clear();
    ui->qpbCompareFiles->setEnabled(false);
}

// The case windows are deleted before the user is reset to -1, the value that stands for nobody
// logged in.
void Hueward::on_but_principal_quit_released()
{
    qDeleteAll(openedFiches);
    openedFiches.clear();
    user->idUtilisateur = -1;
    build_user_connection_list();
    ui->principalWidget->hide();
    ui->UserWidget->show();
    clearFicheCoursList();
}

void Hueward::ShowUserSelectionWidget()
{
    ui->principalWidget->hide();
    ui->UserWidget->show();
    user->idUtilisateur = -1;
    // With no user there is no button to click, so the dialog for adding one opens straight away.
    if (build_user_connection_list() == 0)
        addUser();
}

// The limit is tested before the dialog opens: with maxUsers at 5, a fifth user can be added while
// four exist, and a sixth request gets the warning. Cancelling the dialog changes nothing.
void Hueward::addUser()
{
    const uint count = sqlTools->nbUser();
    if (count < maxUsers) {
        qDialogAddUser dialog;
        if (dialog.exec() == QDialog::Accepted) {
            QString values[5];
            dialog.getvalues(values);
            user->addUser(values[0], values[1], values[2], values[3], values[4],
                          QStringLiteral("0"), company->idSociete);
            // Comes before the rebuild, which reads the company's count.
            company->incrementUsers();
            build_user_connection_list();
        }
        return;
    }
    qmessageboxx box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(tr("Information"));
    box.setText(tr("Le nombre maximum d'utilisateurs autorisé est atteint."));
    box.exec();
}

// The click is ignored without a message while the loading bar shows or a transfer runs. The head
// text is rebuilt afterwards because the settings dialog may have changed the user.
void Hueward::on_parametreBut_released()
{
    if (loadingBar->isVisible() || !downloadList.isEmpty())
        return;
    parametres->initialize();
    parametres->exec();
    ui->LabelUserName->setText(userHeadText(user));
}

// Clears the transfer warnings left by MessTransferError, which files them under the same type,
// before a new case is started.
void Hueward::on_butAjoutFiche_released()
{
    messages->deleteMessagesType(messenger::TransfertFiche);
    ui->fichewidget->setCurrentIndex(0);
    ajoutFiche(0);
}

void Hueward::MessTransferError(QString mess)
{
    messages->addMessageWarning(mess, messenger::TransfertFiche);
}
