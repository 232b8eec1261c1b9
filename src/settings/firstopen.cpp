/*
 * Gives the program its company at first start, by two paths that both end in accept(). Each path
 * checks the masked login and password, hands them to m_sql, and then works through m_sql and
 * m_company, which this code uses but does not delete. A refused check or a failed step returns
 * before accept(), which leaves the dialog open for another try. FirstOpenNext is a separate page
 * that offers to enter the address and can be skipped.
 */
#include "firstopen.h"

#include "firstopen_form.h"
#include "settingshooks.h"

#include <qmessageboxx.h>
#include <societe.h>
#include <sql_tools.h>

#include <QThread>
#include <QtConcurrent>

FirstOpen::FirstOpen(SQL_tools* sql, societe* company, QString softwareVersion, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_FirstOpen)
    , m_sql(sql)
    , m_company(company)
    , m_softwareVersion(std::move(softwareVersion))
{
    ui->setupUi(this);
    setWindowTitle(tr("Configuration du compte"));
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/LOGO CHROMALYNE SOFT version b blanche.png")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setStyleSheet(QStringLiteral("QWidget {background: rgb(93,93,93);} QLabel {color: white;} "
                                 "QPushButton:focus:!hover{ border:none; }"));
    // These connections need the widgets made by setupUi(). The three info buttons are not listed
    // because setupUi() has already connected them by object name.
    connect(ui->restaurationCloud, &QAbstractButton::clicked, this, &FirstOpen::restaureCloud);
    connect(ui->conn_but_OK, &QAbstractButton::released, this, &FirstOpen::but_add_societe_release);
    connect(ui->conn_Description, &QTextEdit::textChanged, this, &FirstOpen::verifyDescription);
}

FirstOpen::~FirstOpen()
{
    delete ui;
}

void FirstOpen::showBox(const QString& title, const QString& text)
{
    qmessageboxx box;
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void FirstOpen::but_add_societe_release()
{
    if (ui->conn_nom->text().isEmpty()) {
        showBox(tr("Attention"), tr("Veuillez entrer un nom de société."));
        return;
    }
    // With these masks, input is acceptable once every place is filled, so a half-typed login or
    // password stops here.
    if (!ui->conn_login->hasAcceptableInput() || !ui->conn_motDePasse->hasAcceptableInput()) {
        showBox(tr("Attention"), tr("Veuillez vérifier la saisie de vos identifiants Chromalyne™"));
        return;
    }
    const QString login = ui->conn_login->text();
    const QString password = ui->conn_motDePasse->text();
    m_sql->changeId(login);
    m_sql->changePwd(password);

    QString page = ui->leMarketURL->text();
    // The scheme from the combo box is added when the text contains neither scheme; an address
    // typed with its own is kept as it is.
    if (!page.contains(QLatin1String("http://")) && !page.contains(QLatin1String("https://")))
        page.prepend(ui->cbHttps->currentText());
    // The first character of the login decides the type: 1 gives "1", anything else gives "0".
    const QString type =
        login.startsWith(QLatin1Char('1')) ? QStringLiteral("1") : QStringLiteral("0");
    if (!m_company->addSociete(ui->conn_nom->text(), ui->conn_complement_nom->text(),
                               ui->conn_Description->toPlainText(), ui->conn_telephone->text(),
                               password, login, type, page))
        return;
    m_company->connect();
    if (m_company->idCloud == 0)
        m_company->registerOnCloud();
    // accept() closes the dialog but does not leave this method, so the log call still runs.
    accept();
    m_sql->logSoftwareInstall(login, QStringLiteral("install"));
}

void FirstOpen::restaureCloud()
{
    const QString title = QStringLiteral("CHROMALYNE™");
    if (!ui->editLogin->hasAcceptableInput() || !ui->editPwd->hasAcceptableInput()) {
        showBox(title, tr("Veuillez renseigner votre identifiant et votre mot de passe Chromalyne™ "
                          "pour effectuer "
                          "une récupération de société."));
        return;
    }
    const QString login = ui->editLogin->text();
    m_sql->changeId(login);
    m_sql->changePwd(ui->editPwd->text());

    const QStringList found = m_sql->isOldSocieteOnCloud();
    // value() gives an empty string past the end of the list, and toUInt() turns that or other
    // non-numeric text into 0, so an empty answer takes the branch below.
    const uint idCloud = found.value(0).toUInt();
    if (idCloud == 0) {
        showBox(
            title,
            tr("Aucune société liée à cet identifiant Chromalyne™ n'a été trouvée sur le Cloud. "
               "Veuillez vérifier votre identifiant, votre mot de passe et votre connexion "
               "internet."));
        return;
    }
    const float cloudVersion = found.value(1).toFloat();
    // Compared as decimal numbers: 2.5 on the cloud against 2.4 here is refused, while equal
    // versions pass.
    if (cloudVersion > m_softwareVersion.toFloat()) {
        showBox(title,
                tr("Restauration impossible. La version de la société sur le cloud (%1) est "
                   "supérieure à "
                   "celle de ce logiciel (%2). Veuillez installer la dernière version du logiciel.")
                    .arg(QString::number(double(cloudVersion), 'g', 6), m_softwareVersion));
        return;
    }

    // The lambda copies the pointer and the number, so the job does not touch the dialog.
    SQL_tools* sql = m_sql;
    QFuture<bool> job = sql->run([sql, idCloud]() { return sql->restoreFromCloud(idCloud); });
    while (!job.isFinished())
        QThread::msleep(10);
    const bool restored = job.result();

    m_sql->setProsthesistPreferencesLocal(idCloud, m_sql->getProsthesistPreferencesCloud(idCloud));
    m_company->connect();
    if (!restored) {
        // The restore is one transaction: nothing of the company was kept.
        showBox(title, tr("La restauration de la société a échoué. Aucune donnée n'a été "
                          "enregistrée. Veuillez "
                          "vérifier votre connexion internet et réessayer."));
        return;
    }
    // Set before accept(), because handlers of the accepted() signal can run inside that call.
    restoredFromCloud = true;
    accept();
    m_sql->logSoftwareInstall(login, QStringLiteral("update"));
}

// Cuts the text to DESCRIPTION_MAX characters: a paste that makes 2050 loses the last 51.
// setPlainText() fires textChanged again, and that nested call returns at once because the length
// is now 1999. The cursor is then moved to the end, since replacing the text puts it back at the
// start.
void FirstOpen::verifyDescription()
{
    const QString text = ui->conn_Description->toPlainText();
    if (text.size() <= DESCRIPTION_MAX)
        return;
    ui->conn_Description->setPlainText(text.left(DESCRIPTION_MAX));
    QTextCursor end = ui->conn_Description->textCursor();
    end.movePosition(QTextCursor::End);
    ui->conn_Description->setTextCursor(end);
}

// Connected by name in setupUi(), like the two slots below: renaming it or the button butInfoDescr
// breaks the link without a compile error.
void FirstOpen::on_butInfoDescr_clicked()
{
    showBox(tr("Information"), tr("Ce champ est destiné aux laboratoires : vous pouvez y donner "
                                  "des informations sur votre société "
                                  "(site internet, description de votre activité, certifications). "
                                  "Les dentistes les verront à côté "
                                  "du nom de votre société sur la carte des laboratoires."));
}

void FirstOpen::on_butInfoWeb_clicked()
{
    showBox(tr("Information"), tr("Veuillez indiquer le lien vers la page internet de votre "
                                  "société. Les dentistes le verront lorsqu'ils "
                                  "rechercheront un laboratoire dans la recherche Cloud."));
}

void FirstOpen::on_pushButton_3_clicked()
{
    showBox(tr("Information"),
            tr("Votre identifiant et votre mot de passe Chromalyne™ sont confidentiels et "
               "propres à votre société. Ne les communiquez pas."));
}

FirstOpenNext::FirstOpenNext(societe* company, QWidget* parent)
    : QDialog(parent)
    , m_company(company)
    , ui(new Ui_FirstOpenNext)
{
    ui->setupUi(this);
    setWindowTitle(tr("Configuration du compte"));
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/LOGO CHROMALYNE SOFT version b blanche.png")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(ui->cbAddr, &QAbstractButton::clicked, this, &FirstOpenNext::ajoutAddr);
    connect(ui->butSuiv2, &QAbstractButton::clicked, this, &FirstOpenNext::butSuiv2);
}

FirstOpenNext::~FirstOpenNext()
{
    delete ui;
}

// A result other than 1 leaves the page open, so the user can try again or skip.
void FirstOpenNext::ajoutAddr()
{
    if (SettingsHooks::societeAddress(m_company) == 1)
        accept();
}

// Skipping accepts too, so the dialog result does not tell whether an address was entered.
void FirstOpenNext::butSuiv2()
{
    accept();
}
