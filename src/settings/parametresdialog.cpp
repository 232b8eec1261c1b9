/*
 * Drives the settings dialog: the constructor builds the form, stores the shared objects and wires
 * the buttons, and initialize() copies the user and company data into the fields. Because one
 * dialog is shown many times, initialize() has to run before each display. Edits stay in the
 * widgets until "Valider", where on_butValider_clicked() checks the mail alert and then calls the
 * two Valid methods before closing. The help buttons only open message boxes through
 * showInformation() and showBox().
 */
#include "parametresdialog.h"

#include "parametresdialog_form.h"

#include <qmessageboxx.h>
#include <societe.h>
#include <sql_tools.h>
#include <utilisateur.h>

#include <QDir>
#include <QHBoxLayout>
#include <QStandardPaths>
#include <QThread>
#include <QtConcurrent>

QString ParametresDialog::DOCUMENTS_PATH;

ParametresDialog::ParametresDialog(utilisateur* user, societe* company, SQL_tools* sql,
                                   usb_device* usb, wifi_device* wifi, messenger* messages)
    : ui(new Ui_ParametresDialog)
{
    // A path set before the first dialog is kept. Otherwise the first Documents folder is used, or
    // the home folder when the system lists none: "/home/a/Documents" gives
    // "/home/a/Documents/CHROMALYNE/".
    if (DOCUMENTS_PATH.isEmpty()) {
        const QStringList docs =
            QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
        DOCUMENTS_PATH = docs.value(0, QDir::homePath()) + QStringLiteral("/CHROMALYNE/");
    }
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_user = user;
    m_company = company;
    m_sql = sql;
    m_usb = usb;
    m_wifi = wifi;
    m_messages = messages;

    // These slots do not follow the on_<object>_<signal> pattern, so they need explicit
    // connections. Those that do, such as on_butValider_clicked(), are already connected by
    // setupUi(); connecting them here too would run them twice.
    connect(ui->butTestMail, &QAbstractButton::clicked, this, &ParametresDialog::testEmail);
    connect(ui->butAdresse, &QAbstractButton::clicked, this, &ParametresDialog::on_butadresse);
    connect(ui->butteintier, &QAbstractButton::clicked, this, &ParametresDialog::changeTeintier);
    connect(ui->butSupprMail, &QAbstractButton::clicked, this, &ParametresDialog::deleteMail);
    connect(ui->butmail, &QAbstractButton::clicked, this, &ParametresDialog::butMailClicked);
    connect(ui->pbChangeDirPath, &QAbstractButton::clicked, this, &ParametresDialog::savePath);
    connect(ui->pbSaveContacts, &QAbstractButton::clicked, this, &ParametresDialog::saveContacts);
    connect(ui->pbRestoreContacts, &QAbstractButton::clicked, this,
            &ParametresDialog::restoreContacts);
    connect(ui->pbDefaultProsthesistPreferences, &QAbstractButton::clicked, this,
            &ParametresDialog::resetProsthesistPreferences);
    connect(ui->leMail, &QLineEdit::editingFinished, this, &ParametresDialog::mailChanged);
    connect(ui->rbFicheAutoNeeded, &QAbstractButton::toggled, ui->widOptionsFicheAuto,
            &QWidget::setVisible);

    // Needs both DOCUMENTS_PATH, for the default folder, and the finished form, because it writes
    // the path into labBasePath.
    setUpArchivePath();

    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    // "Valider" as a centred, wrapped label instead of the command link's own face.
    delete ui->butValider->layout();
    ui->butValider->setText(QString());
    ui->butValider->setIcon(QIcon());
    // A widget holds only one layout, which is why any earlier one is deleted before this one is
    // installed.
    QHBoxLayout* face = new QHBoxLayout(ui->butValider);
    face->setContentsMargins(5, 5, 5, 5);
    face->setSpacing(0);
    QLabel* valider = new QLabel(tr("Valider"), ui->butValider);
    valider->setObjectName(QStringLiteral("labValider"));
    valider->setAlignment(Qt::AlignCenter);
    valider->setWordWrap(true);
    // Without text interaction the label lets mouse clicks through to the button below it.
    valider->setTextInteractionFlags(Qt::NoTextInteraction);
    face->addWidget(valider);

    // Must follow setupUi(), which sets these descriptions. "sur le cloud" becomes "sur le Cloud";
    // the match is case-sensitive, so a second pass would change nothing.
    for (QCommandLinkButton* b : {ui->user_but_save_fiche, ui->supbutsave})
        b->setDescription(
            b->description().replace(QStringLiteral("cloud"), QStringLiteral("Cloud")));
}

ParametresDialog::~ParametresDialog()
{
    // Frees only the structure of pointers. The widgets have the dialog as ancestor and are
    // destroyed by Qt; the user, company, database and device objects are not deleted here.
    delete ui;
}

void ParametresDialog::initialize()
{
    fillFirmwareLine();

    ui->widgetMail->hide();
    ui->butmail->setIcon(QIcon(QStringLiteral(":/Icon/icon/plus.png")));

    refresh();
    ui->supeditnom->setText(m_company->nom);
    ui->supeditecompl->setText(m_company->complement_nom);
    ui->supedittel->setText(m_company->telephone);
    ui->description->setPlainText(m_company->description);
    ui->supeditlogin->setText(m_company->login);
    QString page = m_company->marketURL;
    if (page.startsWith(QLatin1String("https://")))
        ui->cbHttps->setCurrentText(QStringLiteral("https://"));
    else if (page.startsWith(QLatin1String("http://")))
        ui->cbHttps->setCurrentText(QStringLiteral("http://"));
    page.remove(QStringLiteral("http://"));
    page.remove(QStringLiteral("https://"));
    ui->supEditPageWeb->setText(page);

    // The stored password is never shown: the field stays empty, a placeholder tells that one
    // is kept, and a test with the field empty uses it.
    ui->leMail->setText(m_user->mail);
    ui->leMailMdp->clear();
    ui->leMailMdp->setPlaceholderText(m_user->mailMdp.isEmpty() ? QString()
                                                                : tr("Mot de passe enregistré"));
    ui->leServMail->setText(m_user->mailServer);
    // Only type 1 selects the second entry; any other stored value falls back to the first.
    ui->comboMail->setCurrentIndex(m_user->mailType == 1 ? 1 : 0);
    ui->butSupprMail->setEnabled(!m_user->mail.isEmpty());

    ui->supidcloudvalue->setText(QString::number(m_company->idCloud));
    ui->parametreWidget->setCurrentIndex(0);
    ui->leMailAddress->setText(m_company->getMail());

    // The backup of all users is offered from two users upwards; with one, only the user's own
    // backup remains.
    ui->supbutsave->setEnabled(m_sql->nbUser() >= 2);

    if (!m_company->idPlace.isEmpty())
        ui->butAdresse->setText(m_company->adresse + QLatin1Char(' ') + m_company->code_postal
                                + QLatin1Char(' ') + m_company->ville);

    if (m_company->idCloud != 0) {
        ui->supeditlogin->setReadOnly(true);
        loadProsthesistPreferences();
        // A login starting with "0" gets the contact buttons and loses the order preferences; any
        // other login loses the user's mail section instead.
        if (m_company->login.startsWith(QLatin1Char('0'))) {
            ui->pbSaveContacts->setEnabled(true);
            ui->pbRestoreContacts->setEnabled(true);
            ui->tbSocieteMailInfo->hide();
            ui->qwProsthesistParameters->hide();
        } else {
            ui->tbInfoUserMail->hide();
            ui->widUserMailAddress->hide();
        }
    }
}

void ParametresDialog::refresh()
{
    ui->usereditnom->setText(m_user->nom);
    ui->usereditprenom->setText(m_user->prenom);
    // The title is read from the telephone field. It must equal a combo entry such as "Dr.", since
    // an unknown text leaves the selection unchanged.
    ui->combotitre->setCurrentText(m_user->telephone);
}

void ParametresDialog::on_butValider_clicked()
{
    // Checked before either Valid method is called, so a refusal leaves the dialog open with
    // neither of them run.
    if (ui->rbMailAlertNeeded->isChecked() && ui->leMailAddress->text().isEmpty()) {
        showBox(tr("Erreur"),
                tr("Vous avez activé l'alerte mail mais n'avez pas saisi d'adresse mail dans "
                   "l'onglet société. Veuillez en saisir une."));
        return;
    }
    ValidUtilisateur();
    ValidSociete();
    accept();
}

void ParametresDialog::showBox(const QString& title, const QString& text)
{
    // exec() blocks until the box is closed, so callers continue only after the user has answered.
    qmessageboxx box;
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void ParametresDialog::showInformation(const QString& text)
{
    showBox(tr("Information"), text);
}

void ParametresDialog::on_tbInfoUserMail_clicked()
{
    showInformation(
        tr("Veuillez préciser une adresse mail et votre mot de passe afin d'envoyer des commandes "
           "sous format pdf par mail."));
}

void ParametresDialog::on_tbUserMailServer_clicked()
{
    showInformation(tr(
        "Pour configurer votre adresse email, il est nécessaire de préciser votre serveur de "
        "messagerie. Celui-ci est souvent présenté comme suit : smtp.\"nom du service mail\".com. "
        "(exemple: smtp.gmail.com). Le nom de votre serveur peut être retrouvé sur les moteurs "
        "de recherche."));
}

void ParametresDialog::on_tbSocieteMailInfo_clicked()
{
    // The quoted option and column names repeat the labels set in retranslateUi(); change them
    // together.
    showInformation(tr(
        "Veuillez préciser une adresse mail afin de pouvoir recevoir un mail de notification lors "
        "de la reception d'une nouvelle commande reçue par Cloud. Attention, pour que cette option "
        "soit fonctionnelle, veuillez configurer \"Alerte mail envoi Cloud\" comme \"Obligatoire\" "
        "dans les préférences ci-dessous."));
}
