/*
 * Checks the dialog through its real form and compares the result with the local and cloud test
 * databases, the credential store and the boxes that open. One fixture and one world serve the
 * whole run; every test calls build() for a fresh user, company and dialog, and cleanup() takes
 * them down again. Most tests then call initialize(), which loads the fields, so whatever the
 * dialog should load has to be set up before it. Boxes are modal, so a ModalCloser is told which
 * answers to give before the action that opens them.
 */
#include "settingsworld.h"

#include <heldcredentialbackend.h>
#include <modalcloser.h>
#include <noticeboxes.h>
#include <parametresdialog.h>
#include <parametresdialog_form.h>
#include <resources_init.h>
#include <settingshooks.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The settings dialog over a company and its logged-in user: what each display shows, the
// validation, the user's mail account and account deletion, and the company tab.
Q_DECLARE_METATYPE(CredentialStore::Status)

namespace {

// An unset variable gives an empty string and no error. For the port settings, toInt() then turns
// it into 0.
QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with cleanup() after each test
// row. A slot whose name ends in _data only fills the table; the slot of the same name without the
// suffix runs once for each of its rows and reads them with QFETCH.
class TestParametresDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void visibility_data();
    void visibility();
    void closingWithoutValiderForgetsTyping();
    void backupOfAllUsersNeedsTwoUsers();
    void validerRefusesMailAlertWithoutCompanyMail();
    void validerStoresUserAndCompany();
    void informationBoxes_data();
    void informationBoxes();

    void addressCheck_data();
    void addressCheck();
    void mailServerPartToggles();
    void testMailAcceptedStoresAccount();
    void testMailRefusedClearsAccount();
    void testMailNotStoredIsShown_data();
    void testMailNotStoredIsShown();
    void testMailNeedsAddressAndPassword_data();
    void testMailNeedsAddressAndPassword();
    void storedPasswordIsNeverShown();
    void deleteMailClearsAccount();
    void deleteMailWithoutKeyring_data();
    void deleteMailWithoutKeyring();

    void deleteAccountCancelled();
    void deleteAccountRefusedWithOrderInProgress();
    void deleteAccountComplete();

    void validSociete_data();
    void validSociete();
    void pageShownWithoutPrefix();
    void addressButton_data();
    void addressButton();

private:
    // Has to come first in a test: it creates the user, the company and the SQL access that the
    // dialog receives as raw pointers. Values the dialog should load from these objects are set
    // after build() and before initialize().
    void build(SettingsWorld::Kind kind)
    {
        QVERIFY2(world->build(kind), qPrintable(world->why()));
        dialog = std::make_unique<ParametresDialog>(world->user.get(), world->company.get(), world->sql.get(), nullptr,
                                                    nullptr, nullptr);
        ui = dialog->form();
    }
    // Points the mail settings at the test SMTP server and its certificate authority, both named
    // by environment variables. The mail tests that really contact a server call it before
    // build(), so the settings are in place before the dialog exists.
    void smtpSettings()
    {
        DbFixture::setSetting("SMTP/portTls", env("CHROMALYNE_TEST_SMTP_PORT_TLS").toInt());
        DbFixture::setSetting("SMTP/portStartTls", env("CHROMALYNE_TEST_SMTP_PORT_STARTTLS").toInt());
        DbFixture::setSetting("SMTP/caCertificates", env("CHROMALYNE_TEST_CA_CERT"));
    }
    // Reads the local database, not the user object, so a test can tell a stored value from one
    // only held in memory. The argument goes into the SQL text as it stands, which is why callers
    // can pass a whole CONCAT expression as well as a column name; only the id is bound.
    QString userColumn(const char* column)
    {
        return fx
            ->scalarLocal(
                QStringLiteral("SELECT %1 FROM utilisateur WHERE idUtilisateur = ?").arg(QLatin1String(column)),
                {world->userId})
            .toString();
    }

    // The program shows the notices of the mail and data layers as boxes.
    NoticeBoxes noticeBoxes;
    // Members are destroyed in reverse order, so the dialog goes before the world whose objects it
    // points to, and the world goes before the fixture it was built on. Keep this order when
    // adding members.
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SettingsWorld> world;
    std::unique_ptr<ParametresDialog> dialog;
    // Belongs to the dialog and is not owned here. It has to be read again from form() whenever
    // the dialog is replaced, as build() and deleteAccountComplete() do.
    Ui_ParametresDialog* ui = nullptr;
};

// Runs once, before the first test. The world takes the fixture by dereferencing it, so the
// fixture must exist and have passed its checks before the world is created.
void TestParametresDialog::initTestCase()
{
    chromalyneInitResources();
    Notices::install(&noticeBoxes);
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    DB_REQUIRE_CLOUD(*fx);
    world = std::make_unique<SettingsWorld>(*fx);
}

// Runs after each row, even one that failed. The hook is cleared because addressButton() installs
// a lambda that captures its own locals by reference, and these are gone by now. The dialog is
// destroyed before release() because it holds raw pointers to the user, company and SQL objects of
// the world.
void TestParametresDialog::cleanup()
{
    SettingsHooks::setSocieteAddress = nullptr;
    dialog.reset();
    world->release();
}

// What one display shows by the kind of company.
void TestParametresDialog::visibility_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("loginReadOnly");
    QTest::addColumn<bool>("labPreferences");
    QTest::addColumn<bool>("companyMailInfo");
    QTest::addColumn<bool>("userMailAccount");
    QTest::addColumn<bool>("contactButtons");
    QTest::addColumn<bool>("preferencesLoaded");

    // Without the cloud the login can be edited and everything optional is offered, but saving and
    // restoring contacts is disabled. The two cloud rows split the rest: the practice gets the
    // user's mail account, the laboratory gets its preferences and the company mail information.
    QTest::newRow("not on the cloud") << int(SettingsWorld::NoCloud) << false << true << true << true << false << false;
    QTest::newRow("practice") << int(SettingsWorld::Practice) << true << false << false << true << true << true;
    QTest::newRow("laboratory") << int(SettingsWorld::Lab) << true << true << true << false << false << true;
}

// Builds one kind of company, displays the dialog once and compares every part that depends on the
// kind. The values that do not depend on it, such as title, size and user name, are checked in
// each row too.
void TestParametresDialog::visibility()
{
    QFETCH(int, kind);
    QFETCH(bool, loginReadOnly);
    QFETCH(bool, labPreferences);
    QFETCH(bool, companyMailInfo);
    QFETCH(bool, userMailAccount);
    QFETCH(bool, contactButtons);
    QFETCH(bool, preferencesLoaded);
    build(SettingsWorld::Kind(kind));
    // Leaves the tabs on the fourth page on purpose: finding index 0 afterwards then shows that
    // initialize() goes back to the first page, and not merely that a new dialog starts there.
    ui->parametreWidget->setCurrentIndex(3);
    dialog->initialize();

    QCOMPARE(dialog->objectName(), QStringLiteral("ParametresDialog"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Paramètres"));
    QCOMPARE(dialog->size(), QSize(800, 700));
    QCOMPARE(ui->parametreWidget->count(), 6);
    QCOMPARE(ui->parametreWidget->currentIndex(), 0);
    QCOMPARE(ui->supeditlogin->text(), world->login);
    QCOMPARE(ui->supeditlogin->isReadOnly(), loginReadOnly);
    // Outside the cloud the company has no cloud number, and the label shows 0 instead of staying
    // blank.
    QCOMPARE(ui->supidcloudvalue->text(), QString::number(kind == SettingsWorld::NoCloud ? 0 : world->cloudCompany));
    // isHidden() tells whether the widget itself was hidden. isVisible() would not do here, since
    // it is also false for a child whose window is not on screen.
    QCOMPARE(!ui->qwProsthesistParameters->isHidden(), labPreferences);
    QCOMPARE(!ui->tbSocieteMailInfo->isHidden(), companyMailInfo);
    QCOMPARE(!ui->widUserMailAddress->isHidden(), userMailAccount);
    QCOMPARE(!ui->tbInfoUserMail->isHidden(), userMailAccount);
    QCOMPARE(ui->pbSaveContacts->isEnabled(), contactButtons);
    QCOMPARE(ui->pbRestoreContacts->isEnabled(), contactButtons);
    QVERIFY(ui->widgetMail->isHidden());
    // Loaded preferences check a button in every row; without cloud id none is checked and the
    // panel of automatic handling shows as the form built it.
    QCOMPARE(ui->rbRecommendedAge->isChecked(), preferencesLoaded);
    QCOMPARE(ui->widOptionsFicheAuto->isHidden(), preferencesLoaded);
    QCOMPARE(ui->usereditnom->text(), QStringLiteral("Martin"));
    QCOMPARE(ui->usereditprenom->text(), QStringLiteral("Paul"));
    QCOMPARE(ui->combotitre->currentText(), QStringLiteral("Dr."));
    QCOMPARE(ui->supeditnom->text(), world->company->nom);
    QCOMPARE(ui->butValider->findChild<QLabel*>()->text(), QStringLiteral("Valider"));
    // QString::contains() is case-sensitive by default, so the two lines together require the
    // capitalised word and forbid the lower-case one anywhere in the description.
    QVERIFY(ui->supbutsave->description().contains("Cloud"));
    QVERIFY(!ui->supbutsave->description().contains("cloud"));
}

// Types into a user field and a company field, leaves by reject() and displays the same dialog
// object again. The typed text would still be in the widgets unless initialize() filled them anew,
// and the last check shows that nothing reached the database either.
void TestParametresDialog::closingWithoutValiderForgetsTyping()
{
    build(SettingsWorld::Practice);
    dialog->initialize();
    ui->usereditnom->setText("Autre");
    ui->supeditnom->setText("Autre société");
    dialog->reject();
    dialog->initialize();
    QCOMPARE(ui->usereditnom->text(), QStringLiteral("Martin"));
    QCOMPARE(ui->supeditnom->text(), world->company->nom);
    QCOMPARE(userColumn("nom"), QStringLiteral("Martin"));
}

// build() leaves one user in the company, so the button starts disabled. The state is worked out
// when the dialog is displayed, hence the second initialize() after the second user is added: one
// user gives disabled, two give enabled.
void TestParametresDialog::backupOfAllUsersNeedsTwoUsers()
{
    build(SettingsWorld::Practice);
    dialog->initialize();
    QVERIFY(!ui->supbutsave->isEnabled());
    QVERIFY(world->sql->addUser({"Durand", "Anne", "Dr."}, world->localCompany));
    dialog->initialize();
    QVERIFY(ui->supbutsave->isEnabled());
}

// The alert is switched on with an empty company address, so pressing the button must show one
// error and leave the dialog open. The changed name serves as a probe: since it is still Martin in
// the database, the check runs before anything is written.
void TestParametresDialog::validerRefusesMailAlertWithoutCompanyMail()
{
    build(SettingsWorld::Lab);
    dialog->initialize();
    ui->rbMailAlertNeeded->setChecked(true);
    ui->leMailAddress->clear();
    ui->usereditnom->setText("Changé");
    ModalCloser closer;
    // The box is modal and would hold up the click below until someone answers it, so the answer
    // is arranged first.
    closer.acceptNext();
    QSignalSpy done(dialog.get(), &QDialog::accepted);
    QTest::mouseClick(ui->butValider, Qt::LeftButton);
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().title, QStringLiteral("Erreur"));
    QCOMPARE(closer.last().text, QStringLiteral("Vous avez activé l'alerte mail mais n'avez pas saisi d'adresse mail "
                                                "dans l'onglet société. Veuillez en saisir une."));
    QCOMPARE(done.count(), 0);
    QCOMPARE(userColumn("nom"), QStringLiteral("Martin"));
    // Validation also writes the company preferences to this table, as
    // validerStoresUserAndCompany() shows; zero rows means that this part was not reached.
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM societeData").toInt(), 0);
}

// The accepted counterpart of the previous test: with an address given, one click stores the user
// and the company in both the local and the cloud database, updates the user object and closes the
// dialog with accepted().
void TestParametresDialog::validerStoresUserAndCompany()
{
    build(SettingsWorld::Lab);
    dialog->initialize();
    ui->rbMailAlertNeeded->setChecked(true);
    ui->leMailAddress->setText("alerte@azur.example.test");
    ui->usereditnom->setText("Lefèvre");
    ui->usereditprenom->setText("Hélène");
    ui->combotitre->setCurrentText("Pr.");
    ui->supeditnom->setText("Laboratoire Céladon");
    QSignalSpy done(dialog.get(), &QDialog::accepted);
    // No answer is arranged, because a successful validation shows no box. One that opened all the
    // same would be counted as unexpected.
    ModalCloser closer;
    QTest::mouseClick(ui->butValider, Qt::LeftButton);
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(done.count(), 1);
    // The title chosen in the combo box is stored in the column named telephone of utilisateur, so
    // this expression reads title, first name and surname in that order. The cloud query below
    // uses the same column.
    QCOMPARE(userColumn("CONCAT(telephone, ' ', prenom, ' ', nom)"), QStringLiteral("Pr. Hélène Lefèvre"));
    QCOMPARE(
        fx->scalarCloud("SELECT CONCAT(telephone, ' ', prenom, ' ', nom) FROM utilisateur WHERE idUtilisateurCloud = ?",
                        {world->cloudUser})
            .toString(),
        QStringLiteral("Pr. Hélène Lefèvre"));
    QCOMPARE(world->user->nom, QStringLiteral("Lefèvre"));
    // The company's alert address is kept in data_varChar1. Joining both columns with a bar checks
    // them in one query.
    QCOMPARE(fx->scalarLocal("SELECT CONCAT(nom, '|', data_varChar1) FROM societe").toString(),
             QStringLiteral("Laboratoire Céladon|alerte@azur.example.test"));
    QCOMPARE(fx->scalarCloud("SELECT nom FROM societe WHERE idSocieteCloud = ?", {world->cloudCompany}).toString(),
             QStringLiteral("Laboratoire Céladon"));
    // The preferences are one text of entries written as name:value; and the cloud and local
    // copies are both looked up by the cloud number of the company, even in the local table. Only
    // the entry changed here is checked, so other preferences may be added without breaking the
    // test.
    QVERIFY(fx->scalarCloud("SELECT preferences FROM societeData WHERE idSociete = ?", {world->cloudCompany})
                .toString()
                .contains("prefMailAlert:needed;"));
    QVERIFY(fx->scalarLocal("SELECT preferences FROM societeData WHERE idSociete = ?", {world->cloudCompany})
                .toString()
                .contains("prefMailAlert:needed;"));
}

// Gives the object name of each button and the beginning of its text. Only the beginning is
// compared, so the rest of a long explanation can be reworded freely.
void TestParametresDialog::informationBoxes_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("begins");
    QTest::newRow("user mail") << "tbInfoUserMail"
                               << "Veuillez préciser une adresse mail et votre mot de passe";
    QTest::newRow("mail server") << "tbUserMailServer"
                                 << "Pour configurer votre adresse email";
    QTest::newRow("company mail") << "tbSocieteMailInfo"
                                  << "Veuillez préciser une adresse mail afin de pouvoir recevoir";
}

// Buttons are found by object name, so renaming one in the form breaks its row here and not the
// compilation. The test clicks without calling initialize(), so these explanations must work on a
// dialog that was only constructed.
void TestParametresDialog::informationBoxes()
{
    QFETCH(QString, button);
    QFETCH(QString, begins);
    build(SettingsWorld::NoCloud);
    ModalCloser closer;
    closer.acceptNext();
    QTest::mouseClick(dialog->findChild<QToolButton*>(button), Qt::LeftButton);
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().title, QStringLiteral("Information"));
    QVERIFY2(closer.last().text.startsWith(begins), qPrintable(closer.last().text));
    QCOMPARE(closer.last().buttons.size(), 1);
}

// The rows mark the limits of the accepted form: the part after the last dot has 2 to 10 letters,
// so abcdefghij passes and abcdefghijk fails, as does the single letter f. The whole text has to
// match, which is why an address between angle brackets is refused.
void TestParametresDialog::addressCheck_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("kept");
    QTest::newRow("plain") << "paul.martin@cabinet.fr" << true;
    QTest::newRow("upper case, plus and percent") << "Paul+Devis%1@Cabinet-Dentaire.COM" << true;
    QTest::newRow("ten-letter ending") << "a@b.abcdefghij" << true;
    QTest::newRow("eleven-letter ending") << "a@b.abcdefghijk" << false;
    QTest::newRow("no dot after the at sign") << "paul@cabinet" << false;
    QTest::newRow("one-letter ending") << "paul@cabinet.f" << false;
    QTest::newRow("no at sign") << "paul.cabinet.fr" << false;
    QTest::newRow("blank inside") << "paul martin@cabinet.fr" << false;
    QTest::newRow("accent") << "hélène@cabinet.fr" << false;
    QTest::newRow("text around") << "<paul@cabinet.fr>" << false;
}

// A refused address empties the whole account part, not just the address field: password, server
// and connection type are reset with it. An accepted one leaves all four as typed, including upper
// case, since nothing is normalised.
void TestParametresDialog::addressCheck()
{
    QFETCH(QString, address);
    QFETCH(bool, kept);
    build(SettingsWorld::Practice);
    dialog->initialize();
    ui->leMail->setText(address);
    ui->leMailMdp->setText("secret");
    ui->leServMail->setText("smtp.cabinet.fr");
    // Index 1 is chosen because the reset goes to 0; starting from 0 would not show whether the
    // combo box was reset.
    ui->comboMail->setCurrentIndex(1);
    ModalCloser closer;
    // An answer is arranged only where the error is expected. For an accepted address any box
    // counts as unexpected and fails the check after the call.
    if (!kept)
        closer.acceptNext();
    dialog->mailChanged();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(ui->leMail->text(), kept ? address : QString());
    QCOMPARE(ui->leMailMdp->text(), kept ? QStringLiteral("secret") : QString());
    QCOMPARE(ui->leServMail->text(), kept ? QStringLiteral("smtp.cabinet.fr") : QString());
    QCOMPARE(ui->comboMail->currentIndex(), kept ? 1 : 0);
    if (!kept) {
        QCOMPARE(closer.last().title, QStringLiteral("Erreur"));
        QCOMPARE(closer.last().text, QStringLiteral("Format Email incorrect"));
    }
}

// One button both opens and closes the server part, and its icon follows: plus while the part is
// closed, minus while it is open.
void TestParametresDialog::mailServerPartToggles()
{
    build(SettingsWorld::Practice);
    dialog->initialize();
    // QIcon has no comparison operator, so both the expected icons and the button's are drawn at
    // 16 pixels and compared as images.
    const QImage plus = QIcon(":/Icon/icon/plus.png").pixmap(16).toImage();
    const QImage minus = QIcon(":/Icon/icon/minus.png").pixmap(16).toImage();
    QVERIFY(ui->widgetMail->isHidden());
    QCOMPARE(ui->butmail->icon().pixmap(16).toImage(), plus);
    QTest::mouseClick(ui->butmail, Qt::LeftButton);
    QVERIFY(!ui->widgetMail->isHidden());
    QCOMPARE(ui->butmail->icon().pixmap(16).toImage(), minus);
    QTest::mouseClick(ui->butmail, Qt::LeftButton);
    QVERIFY(ui->widgetMail->isHidden());
    // Every display hides it again.
    QTest::mouseClick(ui->butmail, Qt::LeftButton);
    dialog->initialize();
    QVERIFY(ui->widgetMail->isHidden());
}

// Goes through a real exchange with the test server. Only after it succeeds are address, server
// and connection type written to the user's row, the password handed to the credential store, and
// the delete button enabled.
void TestParametresDialog::testMailAcceptedStoresAccount()
{
    smtpSettings();
    build(SettingsWorld::Practice);
    dialog->initialize();
    QVERIFY(!ui->butSupprMail->isEnabled());
    const QString address = env("CHROMALYNE_TEST_SMTP_USER");
    ui->leMail->setText(address);
    ui->leMailMdp->setText(env("CHROMALYNE_TEST_SMTP_PASSWORD"));
    ui->leServMail->setText("127.0.0.1");
    ui->comboMail->setCurrentIndex(1);
    ModalCloser closer;
    closer.acceptNext();
    QTest::mouseClick(ui->butTestMail, Qt::LeftButton);
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().title, QStringLiteral("Adresse Email valide"));
    QVERIFY(ui->butSupprMail->isEnabled());
    // The trailing 1 is the index picked in the combo box above, stored unchanged as mailType.
    QCOMPARE(userColumn("CONCAT(mail, '|', mailServer, '|', mailType)"), address + "|127.0.0.1|1");
    // The password must not be in the database at all: its column stays NULL, and the value is
    // found in the credential store under a key made from the local user id.
    QVERIFY(
        fx->scalarLocal("SELECT mailMdp IS NULL FROM utilisateur WHERE idUtilisateur = ?", {world->userId}).toBool());
    QCOMPARE(world->store.value(CredentialStore::mailPasswordKey(world->userId)), env("CHROMALYNE_TEST_SMTP_PASSWORD"));
    QCOMPARE(world->user->mail, address);
}

// A failed test is not neutral: it also wipes the account stored before, in the row and in the
// user object. Compare testMailNotStoredIsShown(), where the server accepts the account but the
// keyring fails, and the older account is kept.
void TestParametresDialog::testMailRefusedClearsAccount()
{
    smtpSettings();
    build(SettingsWorld::Practice);
    // An older, working account is stored.
    QVERIFY(world->user->setMailData("ancien@cabinet.fr", "ancien", "smtp.cabinet.fr", 1));
    dialog->initialize();
    const QString address = env("CHROMALYNE_TEST_SMTP_USER");
    ui->leMail->setText(address);
    ui->leMailMdp->setText("not the password");
    ui->leServMail->setText("127.0.0.1");
    ui->comboMail->setCurrentIndex(0);
    ModalCloser closer;
    closer.acceptNext();
    dialog->testEmail();
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().title, QStringLiteral("Adresse Email invalide"));
    // Both texts are empty and the type is back to 0, although an account with type 1 was stored a
    // few lines above.
    QCOMPARE(userColumn("CONCAT(mail, '|', mailServer, '|', mailType)"), QStringLiteral("||0"));
    QVERIFY(world->user->mail.isEmpty());
    // The fields keep what was typed.
    QCOMPARE(ui->leMail->text(), address);
    QCOMPARE(ui->leMailMdp->text(), QStringLiteral("not the password"));
}

// The account is valid but the keyring refuses its password or never answers: the user is told
// so and what to do, the fields keep what was typed, the older account stays stored, and a
// keyring that answers at last does not keep the password it was told to forget.
void TestParametresDialog::testMailNotStoredIsShown_data()
{
    QTest::addColumn<bool>("timesOut");
    QTest::addColumn<QString>("why");
    QTest::addColumn<CredentialStore::Status>("failure"); // of a keyring that answers
    // The first two rows use the world's own store, told to fail at once with the given status.
    // The text in why is only a part that the box must contain; the beginning common to all rows
    // is checked separately.
    QTest::newRow("keyring refuses") << false << QString::fromUtf8("verrouillé ou absent")
                                     << CredentialStore::Status::Failed;
    QTest::newRow("keyring locked") << false << QString::fromUtf8("(Secret Service) : il est verrouillé.\n")
                                    << CredentialStore::Status::Locked;
    // The status in this row is not used: with timesOut set, the test never passes it to
    // setFailing() and holds back a real KeychainCredentialStore instead.
    QTest::newRow("keyring does not answer")
        << true << QString::fromUtf8("n'a pas répondu à temps") << CredentialStore::Status::TimedOut;
}

// Two ways to fail share one body. Either the world's store reports an error at once, or a
// keychain store waits on a backend that keeps the request. What the user sees and what stays
// stored must be the same in both, apart from the reason given.
void TestParametresDialog::testMailNotStoredIsShown()
{
    QFETCH(bool, timesOut);
    QFETCH(QString, why);
    QFETCH(CredentialStore::Status, failure);
    smtpSettings();
    build(SettingsWorld::Practice);
    auto backend = std::make_shared<HeldCredentialBackend>(false);
    KeychainCredentialStore keyring(QStringLiteral("chromalyne-test"), 300, backend);
    // The switch happens before setMailData(), so that the older password is written into this
    // backend and can be looked up there at the end of the test.
    if (timesOut)
        world->sql->setCredentialStore(&keyring);
    const QString key = CredentialStore::mailPasswordKey(world->userId);
    QVERIFY(world->user->setMailData("ancien@cabinet.fr", "ancien", "smtp.cabinet.fr", 1));
    dialog->initialize();
    const QString address = env("CHROMALYNE_TEST_SMTP_USER");
    const QString typed = env("CHROMALYNE_TEST_SMTP_PASSWORD");
    ui->leMail->setText(address);
    ui->leMailMdp->setText(typed);
    ui->leServMail->setText("127.0.0.1");
    ui->comboMail->setCurrentIndex(1);
    // The failure starts only now, after the older account was stored; earlier, the setup itself
    // would have failed and there would be nothing to preserve.
    if (timesOut)
        backend->hold();
    else
        world->store.setFailing(true, failure);
    ModalCloser closer;
    closer.acceptNext();
    QTest::mouseClick(ui->butTestMail, Qt::LeftButton);
    // Turned off again straight after the click, so that the checks below read a store that
    // answers. In the row that times out it has no effect, as that store was never set to fail.
    world->store.setFailing(false);
    // One box, the one that says the account is not stored: no "valid" box before it.
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().title, QStringLiteral("Erreur"));
    QVERIFY2(closer.last().text.startsWith(
                 QString::fromUtf8("Le compte de messagerie est valide, mais il n'a pas été enregistré.\n")),
             qPrintable(closer.last().text));
    QVERIFY2(closer.last().text.contains(why), qPrintable(closer.last().text));
    QVERIFY2(closer.last().text.contains(QString::fromUtf8("« Tester et enregistrer »")),
             qPrintable(closer.last().text));
    // What was typed stays for another try; the older account is what is stored and known.
    QCOMPARE(ui->leMail->text(), address);
    QCOMPARE(ui->leMailMdp->text(), typed);
    QCOMPARE(ui->leServMail->text(), QStringLiteral("127.0.0.1"));
    // The server has accepted the new account by now, yet the row still holds the older one.
    // Address, server and type must not change unless the password could be stored too, or they
    // would be paired with the wrong password.
    QCOMPARE(userColumn("CONCAT(mail, '|', mailServer, '|', mailType)"),
             QStringLiteral("ancien@cabinet.fr|smtp.cabinet.fr|1"));
    QCOMPARE(world->user->mail, QStringLiteral("ancien@cabinet.fr"));
    QCOMPARE(world->user->mailMdp, QStringLiteral("ancien"));
    if (timesOut) {
        // The keyring answers at last: the write it was given lands, and is taken back.
        QCOMPARE(backend->entry(key).value_or(QString()), QStringLiteral("ancien"));
        // Up to here the backend holds the write of the typed password. Letting it go makes that
        // write land late, after the user has been told that nothing was saved.
        backend->release();
        // At least three operations must have started: the first write of the older password, the
        // held write of the typed one, and a last write that puts the older one back. They run
        // after release() returns, so QTRY_VERIFY keeps processing events until the condition
        // holds or its time runs out.
        QTRY_VERIFY(backend->started().size() >= 3 && backend->started().last().secret == QStringLiteral("ancien"));
        QCOMPARE(backend->started().last().op, CredentialBackend::Op::Write);
        // Nothing may be waiting when the entry is read. The check above only tells that the last
        // write has started, and until it is done the entry could still hold the typed password.
        QTRY_COMPARE(backend->waiting(), 0);
        QCOMPARE(backend->entry(key).value_or(QString()), QStringLiteral("ancien"));
        // The keyring is a local of this function, so the SQL object gets the world's store back
        // before the keyring is destroyed.
        world->sql->setCredentialStore(&world->store);
    } else {
        QCOMPARE(world->store.value(key), QStringLiteral("ancien"));
    }
}

// Nothing is sent: no box but the ones listed, the stored account as the case says.
void TestParametresDialog::testMailNeedsAddressAndPassword_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("storedAfter");
    QTest::addColumn<QString>("logged");
    // An empty box means that no box may open, and an empty logged means that the log is not
    // looked at. In the first two rows something required is missing, so the user is told and the
    // stored account is left alone.
    QTest::newRow("no address") << ""
                                << "pw"
                                << "Veuillez entrer une adresse Email et un mot de passe."
                                << "ancien@cabinet.fr"
                                << "";
    QTest::newRow("no password") << "paul@cabinet.fr"
                                 << ""
                                 << "Veuillez entrer une adresse Email et un mot de passe."
                                 << "ancien@cabinet.fr"
                                 << "";
    // With two at signs the text is not an address, and the stored account is cleared without a
    // word to the user. In the next row the server cannot be derived from what follows the at
    // sign: that leaves the account alone and is only written to the log.
    QTest::newRow("two at signs: account cleared") << "paul@x@cabinet.fr"
                                                   << "pw"
                                                   << ""
                                                   << ""
                                                   << "";
    QTest::newRow("ending in at sign: only logged") << "paul@"
                                                    << "pw"
                                                    << ""
                                                    << "ancien@cabinet.fr"
                                                    << "erreur de détermination de server Email";
}

// Stores an older account first, so that each row can show whether it survives, and then starts
// the test with the server field empty.
void TestParametresDialog::testMailNeedsAddressAndPassword()
{
    QFETCH(QString, address);
    QFETCH(QString, password);
    QFETCH(QString, box);
    QFETCH(QString, storedAfter);
    QFETCH(QString, logged);
    build(SettingsWorld::Practice);
    QVERIFY(world->user->setMailData("ancien@cabinet.fr", "ancien", "smtp.cabinet.fr", 1));
    // Only the copy in memory is cleared. Without this, the row with no password could use the
    // stored one, as storedPasswordIsNeverShown() demonstrates.
    world->user->mailMdp.clear(); // no stored password to fall back on
    dialog->initialize();
    ui->leMail->setText(address);
    ui->leMailMdp->setText(password);
    ui->leServMail->clear();
    ModalCloser closer;
    if (!box.isEmpty())
        closer.acceptNext();
    // The capture has to exist before the call, since the message is written while testEmail()
    // runs.
    DbFixture::LogCapture log;
    dialog->testEmail();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.handledCount(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty())
        QCOMPARE(closer.last().text, box);
    QCOMPARE(userColumn("mail"), storedAfter);
    if (!logged.isEmpty())
        QVERIFY(log.contains(logged));
    // The field was cleared before the call and must still be empty: no server may be filled in
    // from an address that led nowhere.
    QCOMPARE(ui->leServMail->text(), QString());
}

// The password field stays empty even when a password is known; a placeholder hints at it without
// containing it. The stored password still serves for a new test, but only together with the
// address it was stored for.
void TestParametresDialog::storedPasswordIsNeverShown()
{
    smtpSettings();
    build(SettingsWorld::Practice);
    const QString address = env("CHROMALYNE_TEST_SMTP_USER");
    const QString password = env("CHROMALYNE_TEST_SMTP_PASSWORD");
    QVERIFY(world->user->setMailData(address, password, "127.0.0.1", 1));
    // Loads the user again by id, so the password checked next has come back from storage and is
    // not just what setMailData() left in memory.
    QVERIFY(world->user->connect(world->userId));
    QCOMPARE(world->user->mailMdp, password);
    dialog->initialize();
    QCOMPARE(ui->leMail->text(), address);
    QVERIFY(ui->leMailMdp->text().isEmpty());
    QVERIFY(!ui->leMailMdp->placeholderText().isEmpty());
    QVERIFY(!ui->leMailMdp->placeholderText().contains(password));
    QCOMPARE(ui->leServMail->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(ui->comboMail->currentIndex(), 1);
    QVERIFY(ui->butSupprMail->isEnabled());
    // A test with the field left empty uses the stored password.
    ModalCloser closer;
    closer.acceptNext();
    dialog->testEmail();
    QCOMPARE(closer.last().title, QStringLiteral("Adresse Email valide"));
    QCOMPARE(world->store.value(CredentialStore::mailPasswordKey(world->userId)), password);
    // Another address does not borrow it.
    ui->leMail->setText("autre@cabinet.fr");
    closer.acceptNext();
    dialog->testEmail();
    QCOMPARE(closer.last().text, QStringLiteral("Veuillez entrer une adresse Email et un mot de passe."));
}

// Deleting removes every trace in one click and without a box: the fields, the user's row, the
// password in the store and the copy in the user object. The button then goes off because nothing
// is left to delete.
void TestParametresDialog::deleteMailClearsAccount()
{
    build(SettingsWorld::Practice);
    QVERIFY(world->user->setMailData("paul@cabinet.fr", "pw", "smtp.cabinet.fr", 1));
    dialog->initialize();
    QVERIFY(ui->butSupprMail->isEnabled());
    QTest::mouseClick(ui->butSupprMail, Qt::LeftButton);
    QVERIFY(ui->leMail->text().isEmpty());
    QVERIFY(ui->leServMail->text().isEmpty());
    QVERIFY(!ui->butSupprMail->isEnabled());
    QCOMPARE(ui->comboMail->currentIndex(), 1); // keeps the last choice
    QCOMPARE(userColumn("CONCAT(mail, '|', mailServer, '|', mailType)"), QStringLiteral("||0"));
    QVERIFY(!world->store.contains(CredentialStore::mailPasswordKey(world->userId)));
    QVERIFY(world->user->mail.isEmpty() && world->user->mailMdp.isEmpty());
}

// "Supprimer" while the keyring cannot be reached: the account is cleared all the same, and the
// user is told that its password stays in the keyring and why; the button stays on for another
// try, which takes it out once the keyring answers.
void TestParametresDialog::deleteMailWithoutKeyring_data()
{
    // One row for each way the store can fail. The full sentence is compared, as it goes into the
    // middle of the message between a fixed beginning and a fixed ending.
    QTest::addColumn<CredentialStore::Status>("failure");
    QTest::addColumn<QString>("why");
    QTest::newRow("absent or refusing") << CredentialStore::Status::Failed
                                        << QString::fromUtf8("Le trousseau de clés est absent de votre session ou a "
                                                             "refusé la suppression.");
    QTest::newRow("locked") << CredentialStore::Status::Locked
                            << QString::fromUtf8("Le trousseau de clés est verrouillé.");
    QTest::newRow("not answering") << CredentialStore::Status::TimedOut
                                   << QString::fromUtf8("Le trousseau de clés n'a pas répondu à temps : il attend "
                                                        "sans doute d'être déverrouillé.");
}

// Clicks the delete button twice, first with a store that fails and then with one that answers.
// Between the clicks the account is gone from the database and the user object while its password
// is still in the store, and the button has to allow for that state.
void TestParametresDialog::deleteMailWithoutKeyring()
{
    QFETCH(CredentialStore::Status, failure);
    QFETCH(QString, why);
    build(SettingsWorld::Practice);
    QVERIFY(world->user->setMailData("paul@cabinet.fr", "S3cret-Paul", "smtp.cabinet.fr", 1));
    dialog->initialize();
    const QString key = CredentialStore::mailPasswordKey(world->userId);
    // Set after setMailData(), which needs a working store to put the password there. It is turned
    // off right after the first click, so that the second one can succeed.
    world->store.setFailing(true, failure);
    ModalCloser closer;
    closer.acceptNext();
    QTest::mouseClick(ui->butSupprMail, Qt::LeftButton);
    world->store.setFailing(false);
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().title, QStringLiteral("Attention"));
    QCOMPARE(closer.last().text,
             QString::fromUtf8("Le compte de messagerie a été supprimé du logiciel, mais son mot de passe n'a pas pu "
                               "être retiré du trousseau de clés du système (Secret Service).\n")
                 + why
                 + QString::fromUtf8("\nDéverrouillez le trousseau de clés de votre session, puis cliquez à nouveau "
                                     "sur « Supprimer » pour l'en retirer."));
    QVERIFY(!closer.last().text.contains(QStringLiteral("S3cret")));
    QCOMPARE(userColumn("CONCAT(mail, '|', mailServer, '|', mailType)"), QStringLiteral("||0"));
    QVERIFY(world->user->mail.isEmpty() && world->user->mailMdp.isEmpty());
    QVERIFY(ui->leMail->text().isEmpty());
    QCOMPARE(world->store.value(key), QStringLiteral("S3cret-Paul"));
    // The address is already empty here, so the button cannot depend on the address alone: the
    // password left in the store keeps it enabled.
    QVERIFY(ui->butSupprMail->isEnabled());

    // Once the keyring answers, another click takes the password out, without a box.
    QTest::mouseClick(ui->butSupprMail, Qt::LeftButton);
    QCOMPARE(closer.unexpectedCount(), 0);
    // The count covers both clicks, so still finding 1 means that the second click opened no box.
    QCOMPARE(closer.handledCount(), 1);
    QVERIFY(!world->store.contains(key));
    QVERIFY(!ui->butSupprMail->isEnabled());
}

// Cancelling the warning must stop everything: no signal to return to the user page, and the one
// local user still there.
void TestParametresDialog::deleteAccountCancelled()
{
    build(SettingsWorld::Practice);
    dialog->initialize();
    ModalCloser closer;
    closer.clickNext(QMessageBox::Cancel);
    QSignalSpy home(dialog.get(), &ParametresDialog::goToUserPage);
    ui->clbDeleteAccount->click();
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().title, QStringLiteral("Attention"));
    QVERIFY(closer.last().text.startsWith("Vous êtes sur le point de supprimer définitivement"));
    QVERIFY(closer.last().buttons.contains("Annuler"));
    QCOMPARE(home.count(), 0);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM utilisateur").toInt(), 1);
}

// An order in the cloud with avancement 1 and send 0 blocks the deletion even after the user has
// confirmed it. Nothing may be half done: the user, the user count of the company and the archive
// folder must all remain.
void TestParametresDialog::deleteAccountRefusedWithOrderInProgress()
{
    build(SettingsWorld::Practice);
    QVERIFY(fx->insertCloud(
        "fiche",
        {{"idCloudUser1", world->cloudUser}, {"idCloudSociete", world->cloudCompany}, {"avancement", 1}, {"send", 0}}));
    dialog->initialize();
    // The number is appended directly, so archivePath() has to end with a slash. Each user's
    // archives are in a folder named after the cloud user id, not the local one.
    const QString archive = dialog->archivePath() + QString::number(world->cloudUser);
    QVERIFY(QDir().mkpath(archive));
    ModalCloser closer;
    // The answers are used in the order given: OK for the warning, then the acknowledgement of the
    // failure message. That makes the two boxes counted below.
    closer.clickNext(QMessageBox::Ok);
    closer.acceptNext();
    QSignalSpy home(dialog.get(), &ParametresDialog::goToUserPage);
    QSignalSpy closed(dialog.get(), &QDialog::finished);
    dialog->on_clbDeleteAccount_clicked();
    QCOMPARE(closer.handledCount(), 2);
    QCOMPARE(closer.last().title, QStringLiteral("La suppression a échouée"));
    QCOMPARE(home.count(), 0);
    // The refusal closes the dialog all the same. finished() is watched because QDialog emits it
    // both for accepted and for rejected dialogs.
    QCOMPARE(closed.count(), 1);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM utilisateur").toInt(), 1);
    QCOMPARE(fx->scalarLocal("SELECT nb_util FROM societe").toInt(), 1);
    QVERIFY(QFileInfo(archive).isDir());
}

// The full path of a confirmed deletion: the user, the orders and the archive folders go, the
// company's user count drops from 1 to 0, and the dialog closes with the signal that leads back to
// the user page.
void TestParametresDialog::deleteAccountComplete()
{
    build(SettingsWorld::Practice);
    // The archive folder in use is not the default one: both copies go.
    const QString elsewhere = fx->home().path() + "/ArchivesAilleurs/";
    QVERIFY(QDir().mkpath(elsewhere));
    DbFixture::setSetting("archivePath", elsewhere);
    // A new dialog is created after the setting is written, and the check below confirms that it
    // uses that folder. The old dialog is destroyed by this assignment, so ui has to be fetched
    // again at once.
    dialog = std::make_unique<ParametresDialog>(world->user.get(), world->company.get(), world->sql.get(), nullptr,
                                                nullptr, nullptr);
    ui = dialog->form();
    QCOMPARE(dialog->archivePath(), elsewhere);
    const QString id = QString::number(world->cloudUser);
    const QString inUse = elsewhere + id + "/Dupont/2024-03";
    const QString byDefault = ParametresDialog::DOCUMENTS_PATH + "Archives/" + id + "/Dupont";
    // Stands for the archives of another user in the same parent folder. It must survive, which
    // shows that only the folder with this user's id is removed and not the whole archive.
    const QString other = elsewhere + "999";
    for (const QString& d : {inUse, byDefault, other})
        QVERIFY(QDir().mkpath(d));
    // A file deep inside the folder means that the removal has to be recursive; a plain rmdir
    // fails on a folder that is not empty.
    QFile pdf(inUse + "/order.pdf");
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF");
    pdf.close();
    // Unlike the order in the previous test, this one has avancement 0 and no cloud number. It
    // does not block the deletion and has to disappear with the account.
    QVERIFY(fx->insertLocal("fiche", {{"idUser", world->userId}, {"avancement", 0}, {"idCloudFiche", 0}}));
    dialog->initialize();

    ModalCloser closer;
    closer.clickNext(QMessageBox::Ok);
    closer.acceptNext();
    QSignalSpy home(dialog.get(), &ParametresDialog::goToUserPage);
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    dialog->on_clbDeleteAccount_clicked();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.last().title, QStringLiteral("Suppression réussie"));
    QCOMPARE(closer.last().text, QStringLiteral("Votre compte et toutes vos fiches ont été supprimés."));
    QCOMPARE(home.count(), 1);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM utilisateur").toInt(), 0);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), 0);
    QCOMPARE(fx->scalarLocal("SELECT nb_util FROM societe").toInt(), 0);
    QVERIFY(!QFileInfo::exists(elsewhere + id));
    QVERIFY(!QFileInfo::exists(ParametresDialog::DOCUMENTS_PATH + "Archives/" + id));
    QVERIFY(QFileInfo(other).isDir());
    fx->execLocal("DELETE FROM utilisateur");
    // The setting outlives the test, so it is replaced by an invalid QVariant to keep later
    // dialogs from starting with this folder.
    DbFixture::setSetting("archivePath", QVariant());
}

// description length, prefix combo, typed page, login -> stored description length, page, type.
void TestParametresDialog::validSociete_data()
{
    QTest::addColumn<int>("descriptionLength");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("login");
    QTest::addColumn<int>("storedLength");
    QTest::addColumn<QString>("storedPage");
    QTest::addColumn<QString>("storedType");

    QTest::newRow("long description cut") << 1200 << "http://"
                                          << "www.azur.fr"
                                          << "1lab" << 1000 << "http://www.azur.fr"
                                          << "1";
    QTest::newRow("exactly 1000") << 1000 << "http://"
                                  << "www.azur.fr"
                                  << "1lab" << 1000 << "http://www.azur.fr"
                                  << "1";
    QTest::newRow("https chosen, page without prefix") << 10 << "https://"
                                                       << "www.azur.fr"
                                                       << "0cab" << 10 << "https://www.azur.fr"
                                                       << "0";
    QTest::newRow("page with its own http kept") << 10 << "https://"
                                                 << "http://www.azur.fr"
                                                 << "0cab" << 10 << "http://www.azur.fr"
                                                 << "0";
    QTest::newRow("prefix anywhere counts") << 10 << "http://"
                                            << "www.azur.fr/https://x"
                                            << "0cab" << 10 << "www.azur.fr/https://x"
                                            << "0";
    QTest::newRow("prefix is case-sensitive") << 10 << "https://"
                                              << "HTTP://azur.fr"
                                              << "0cab" << 10 << "https://HTTP://azur.fr"
                                              << "0";
    // With nothing typed, the prefix alone is stored. pageShownWithoutPrefix() covers the way
    // back, where such a page is shown as an empty field.
    QTest::newRow("empty page: the prefix alone") << 0 << "https://"
                                                  << ""
                                                  << "1lab" << 0 << "https://"
                                                  << "1";
    QTest::newRow("empty login: practice") << 5 << "http://"
                                           << "a.fr"
                                           << "" << 5 << "http://a.fr"
                                           << "0";
    QTest::newRow("login beginning with 2") << 5 << "http://"
                                            << "a.fr"
                                            << "2x" << 5 << "http://a.fr"
                                            << "0";
}

// Fills the company tab and calls ValidSociete() directly, without the rest of the validation. It
// then looks for the same values in the local database, in the company object and, for name and
// page, in the cloud.
void TestParametresDialog::validSociete()
{
    QFETCH(int, descriptionLength);
    QFETCH(QString, prefix);
    QFETCH(QString, page);
    QFETCH(QString, login);
    QFETCH(int, storedLength);
    QFETCH(QString, storedPage);
    QFETCH(QString, storedType);
    build(SettingsWorld::Practice);
    dialog->initialize();
    // Set on the company object and not in the form, because the stored type is derived from this
    // value. It comes after initialize() so that the display still runs with the normal login.
    world->company->login = login;
    QString text;
    // Nine accented letters and then a plain e, over and over. The accented one takes two bytes in
    // UTF-8, so 1000 characters make 1900 bytes, and a limit counted in bytes would cut the text
    // too early and fail the row.
    for (int i = 0; i < descriptionLength; ++i)
        text += QChar(i % 10 == 9 ? 'e' : QChar(0x00E9));
    ui->description->setPlainText(text);
    ui->cbHttps->setCurrentText(prefix);
    ui->supEditPageWeb->setText(page);
    ui->supeditnom->setText("Cabinet Émeraude");
    ui->supeditecompl->setText("SCM");
    ui->supedittel->setText("0102030405");
    ui->leMailAddress->setText("contact@emeraude.fr");
    dialog->ValidSociete();
    // CHAR_LENGTH counts characters, not bytes, to match the limit. The next check makes sure that
    // the beginning was kept: 1200 characters typed give exactly the first 1000.
    QCOMPARE(fx->scalarLocal("SELECT CHAR_LENGTH(description) FROM societe").toInt(), storedLength);
    QCOMPARE(fx->scalarLocal("SELECT description FROM societe").toString(), text.left(1000));
    QCOMPARE(fx->scalarLocal("SELECT CONCAT(nom, '|', complement_nom, '|', telephone, '|', marketURL, '|', type, '|', "
                             "data_varChar1) FROM societe")
                 .toString(),
             "Cabinet Émeraude|SCM|0102030405|" + storedPage + "|" + storedType + "|contact@emeraude.fr");
    QCOMPARE(world->company->marketURL, storedPage);
    QCOMPARE(world->company->type, storedType);
    QCOMPARE(world->company->getMail(), QStringLiteral("contact@emeraude.fr"));
    QCOMPARE(world->company->description.size(), storedLength);
    QCOMPARE(fx->scalarCloud("SELECT CONCAT(nom, '|', marketUrl) FROM societe WHERE idSocieteCloud = ?",
                             {world->cloudCompany})
                 .toString(),
             "Cabinet Émeraude|" + storedPage);
    // The preferences follow the company.
    QVERIFY(!fx->scalarLocal("SELECT preferences FROM societeData WHERE idSociete = ?", {world->cloudCompany})
                 .toString()
                 .isEmpty());
}

void TestParametresDialog::pageShownWithoutPrefix()
{
    build(SettingsWorld::Practice);
    world->company->marketURL = "https://www.azur.fr/http://x";
    dialog->initialize();
    QCOMPARE(ui->supEditPageWeb->text(), QStringLiteral("www.azur.fr/x"));
    QCOMPARE(world->company->marketURL, QStringLiteral("https://www.azur.fr/http://x"));
    QCOMPARE(ui->cbHttps->currentText(), QStringLiteral("https://"));
    world->company->marketURL = "https://";
    dialog->initialize();
    QCOMPARE(ui->supEditPageWeb->text(), QString());
}

// The result is what the address dialog returns, with 1 for confirmed. The cancelled row expects
// the button to keep the address it had at first.
void TestParametresDialog::addressButton_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("shown");
    QTest::newRow("confirmed") << 1 << "8 quai des Chartrons 33000 Bordeaux";
    QTest::newRow("cancelled") << 0 << "3 rue des Lilas 75011 Paris";
}

// Replaces the address dialog with a hook, so the click opens no window. The button's text is made
// of street, postcode and town joined by blanks, and has to follow the company object once the
// hook returns.
void TestParametresDialog::addressButton()
{
    QFETCH(int, result);
    QFETCH(QString, shown);
    build(SettingsWorld::Practice);
    dialog->initialize();
    QCOMPARE(ui->butAdresse->text(), QStringLiteral("3 rue des Lilas 75011 Paris"));
    societe* seen = nullptr;
    // Captures locals by reference, so it is valid only while this function runs; cleanup()
    // removes it. It changes the company only when it plays a confirmed dialog, as a cancelled one
    // has nothing to hand over.
    SettingsHooks::setSocieteAddress = [&](societe* c) {
        seen = c;
        if (result == 1) {
            c->adresse = "8 quai des Chartrons";
            c->code_postal = "33000";
            c->ville = "Bordeaux";
        }
        return result;
    };
    QTest::mouseClick(ui->butAdresse, Qt::LeftButton);
    // The dialog has to pass the shared company object itself. With a copy, the new address would
    // never reach the rest of the program.
    QCOMPARE(seen, world->company.get());
    QCOMPARE(ui->butAdresse->text(), shown);
}

QTEST_MAIN(TestParametresDialog)
#include "tst_parametresdialog.moc"
