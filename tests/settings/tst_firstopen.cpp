/*
 * Runs the FirstOpen dialog against a local and a cloud database, then the FirstOpenNext address
 * page on its own. A test fills the form, starts the creation or the restore, and compares the
 * boxes caught by ModalCloser with the rows left on both sides. The cloud accounts are created
 * once, whereas init() empties the tables before each row, so that counts start from zero. The
 * cloud address sits in static members of SQL_tools, which init() saves and cleanup() puts back.
 */
#include <dbfixture.h>
#include <firstopen.h>
#include <firstopen_form.h>
#include <modalcloser.h>
#include <resources_init.h>
#include <settingshooks.h>
#include <societe.h>
#include <societefixture.h>
#include <sql_tools.h>

#include <QClipboard>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

// The first start of an installation without a company: creating a practice or a laboratory,
// or restoring a company from the cloud, then the address page.
namespace {

// Cloud accounts whose ID and password fit the form's masks.
const QString kLabLogin = QStringLiteral("1LAB-42-AZUR0001");
// The first character decides the stored type: create() expects type 1 for the login beginning
// with 1 and type 0 for this one.
const QString kPracticeLogin = QStringLiteral("0CAB-17-PARC0001");
// Twenty capitals and digits, one for each place of the password mask. Tests also type it in lower
// case, and the mask has to turn it into this form.
const QString kPassword = QStringLiteral("K7E5EJ9U1A6B6M0O0W6H");

} // namespace

class TestFirstOpen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void create_data();
    void create();
    void refusedBeforeAnyWrite_data();
    void refusedBeforeAnyWrite();
    void descriptionKeepsAtMost1999();
    void passwordsHidden_data();
    void passwordsHidden();
    void clickRightOfTheTypedText_data();
    void clickRightOfTheTypedText();
    void restore();
    void restoreVersions_data();
    void restoreVersions();
    void restoreRefusedInput();
    void restoreThatFailsLeavesNoCompany();
    void informationBoxes();

    void addressPage_data();
    void addressPage();

private:
    // The dialog receives raw pointers to sql and company, so it must be gone before cleanup()
    // resets them; a unique_ptr local to the test sees to that. The default version agrees with
    // the number that init() gives to SQL_tools.
    std::unique_ptr<FirstOpen> open(const QString& version = QStringLiteral("1.201"))
    {
        return std::make_unique<FirstOpen>(sql.get(), company.get(), version);
    }
    // The table name is pasted into the statement because a placeholder can stand for a value, not
    // for an identifier. Callers pass literals.
    int countLocal(const char* table)
    {
        return fx->scalarLocal(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
    }

    // company is built on the raw pointer of sql, hence declared after it and destroyed before it.
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
    std::unique_ptr<societe> company;
    QString cloudHost;
    int cloudPort = 0;
};

void TestFirstOpen::initTestCase()
{
    chromalyneInitResources();
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    DB_REQUIRE_CLOUD(*fx);
    // init() empties the cloud tables but does not create the accounts again, so both have to last
    // for the whole run.
    QVERIFY2(fx->createCloudAccount(kLabLogin, kPassword), qPrintable(fx->lastError()));
    QVERIFY2(fx->createCloudAccount(kPracticeLogin, kPassword), qPrintable(fx->lastError()));
}

void TestFirstOpen::init()
{
    // Clearing at the start of a row also removes what an aborted earlier run may have left
    // behind. The lists differ: contact is cleared only locally, installLog only on the cloud.
    fx->clearLocal({"fiche", "societe", "utilisateur", "societeData", "contact"});
    fx->clearCloud({"fiche", "societe", "utilisateur", "societeData", "installLog"});
    sql = std::make_unique<SQL_tools>();
    // The reference for restoreVersions(): a cloud company at 1.201 or 1.2 may be restored, one at
    // 1.202 may not.
    sql->updateVersion(1.201f);
    // Kept for cleanup(), since restoreVersions() points these static members at a port where
    // nothing answers.
    cloudHost = SQL_tools::dbCloudIp;
    cloudPort = SQL_tools::dbPort;
    company = std::make_unique<societe>(sql.get());
}

void TestFirstOpen::cleanup()
{
    // The lambda set by addressPage() captures locals by reference and must not survive that test.
    // Qt Test calls cleanup() after a failed check too, so the hook and the address are reset in
    // that case as well.
    SettingsHooks::setSocieteAddress = nullptr;
    SQL_tools::dbCloudIp = cloudHost;
    SQL_tools::dbPort = cloudPort;
    // Released before sql, whose pointer it was given.
    company.reset();
    sql.reset();
}

void TestFirstOpen::create_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("storedType");
    QTest::addColumn<QString>("storedPage");

    QTest::newRow("laboratory, page without scheme") << kLabLogin << "https://"
                                                     << "www.azur.fr"
                                                     << "1"
                                                     << "https://www.azur.fr";
    QTest::newRow("practice, page with its own scheme") << kPracticeLogin << "https://"
                                                        << "http://parc.fr"
                                                        << "0"
                                                        << "http://parc.fr";
    // With nothing typed, the prefix alone is stored, not an empty string.
    QTest::newRow("practice, empty page") << kPracticeLogin << "http://"
                                          << ""
                                          << "0"
                                          << "http://";
}

void TestFirstOpen::create()
{
    QFETCH(QString, login);
    QFETCH(QString, prefix);
    QFETCH(QString, page);
    QFETCH(QString, storedType);
    QFETCH(QString, storedPage);
    auto dialog = open();
    Ui_FirstOpen* ui = dialog->form();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Configuration du compte"));
    QCOMPARE(dialog->size(), QSize(444, 585));
    // Page 0 holds the form for a new company, page 1 the one for a restore.
    QCOMPARE(ui->toolBox_2->currentIndex(), 0);
    ui->conn_nom->setText("Laboratoire Azur");
    ui->conn_complement_nom->setText("SARL");
    // The accent, the comma and the line break must come back unchanged from the local row
    // compared below.
    ui->conn_Description->setPlainText("Céramique, zircone\net implants");
    ui->cbHttps->setCurrentText(prefix);
    ui->leMarketURL->setText(page);
    ui->conn_telephone->setText("+33491000000");
    ui->conn_login->setText(login);
    // Typed key by key in lower case, to show that the field itself turns the letters into
    // capitals.
    QTest::keyClicks(ui->conn_motDePasse, kPassword.toLower());
    QCOMPARE(ui->conn_motDePasse->text(), kPassword);
    // No answer is prepared, so a box that appears counts as unexpected and fails the test.
    ModalCloser closer;
    // Must exist before the click, because the signal is emitted while click() runs.
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    ui->conn_but_OK->click();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(accepted.count(), 1);
    QVERIFY(!dialog->restoredFromCloud);

    QCOMPARE(countLocal("societe"), 1);
    // One string covers seven columns. CONCAT_WS drops a NULL argument together with its
    // separator, so a column left NULL makes the text shorter and the comparison fails.
    QCOMPARE(
        fx->scalarLocal(
              "SELECT CONCAT_WS('|', nom, complement_nom, description, telephone, login, type, marketURL) FROM societe")
            .toString(),
        "Laboratoire Azur|SARL|Céramique, zircone\net implants|+33491000000|" + login + "|" + storedType + "|"
            + storedPage);
    // toUInt() turns a missing row into 0, which is why 0 is ruled out before the ID serves as the
    // reference. The company object and the local row must both carry the same number.
    const uint cloudId = fx->scalarCloud("SELECT idSocieteCloud FROM societe WHERE login = ?", {login}).toUInt();
    QVERIFY(cloudId != 0);
    QCOMPARE(company->idCloud, cloudId);
    QCOMPARE(fx->scalarLocal("SELECT idCloud FROM societe").toUInt(), cloudId);
    QCOMPARE(sql->getId(), login);
    // The count comes first, so that the next query is known to read the only row. A creation is
    // logged as "install", a restore as "update".
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM installLog").toInt(), 1);
    QCOMPARE(fx->scalarCloud("SELECT CONCAT(login, '|', installType) FROM installLog").toString(), login + "|install");
}

// Each row spoils one entry and names the text of the box it must lead to; a missing name has its
// own text, while ID and password share one.
void TestFirstOpen::refusedBeforeAnyWrite_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("text");
    const QString ids = QStringLiteral("Veuillez vérifier la saisie de vos identifiants Chromalyne™");
    QTest::newRow("no name") << "" << kLabLogin << kPassword << "Veuillez entrer un nom de société.";
    // The dashes are in place, but the four digits at the end are missing.
    QTest::newRow("short ID") << "Azur"
                              << "1LAB-42-AZUR" << kPassword << ids;
    QTest::newRow("empty ID") << "Azur"
                              << "" << kPassword << ids;
    // Nineteen characters, one fewer than the mask asks for.
    QTest::newRow("short password") << "Azur" << kLabLogin << "K7E1PK2X1U2Q4L4Y2K5" << ids;
    // Twenty characters, but an N place of the mask takes only letters and digits, so the last
    // place is not filled.
    QTest::newRow("password with a sign") << "Azur" << kLabLogin << "K7E1PK2X1U2Q4L4Y2K5!" << ids;
}

void TestFirstOpen::refusedBeforeAnyWrite()
{
    QFETCH(QString, name);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, text);
    auto dialog = open();
    Ui_FirstOpen* ui = dialog->form();
    ui->conn_nom->setText(name);
    ui->conn_login->setText(login);
    ui->conn_motDePasse->setText(password);
    ModalCloser closer;
    closer.acceptNext();
    // finished is emitted on acceptance and on rejection alike, so a count of 0 shows that the
    // dialog stayed open for a correction.
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    ui->conn_but_OK->click();
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().title, QStringLiteral("Attention"));
    QCOMPARE(closer.last().text, text);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(countLocal("societe"), 0);
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM societe").toInt(), 0);
    // Refused credentials must not even reach SQL_tools. restoreVersions() shows the other case,
    // where well-formed ones stay set after a refusal.
    QVERIFY(sql->getId().isEmpty());
}

// Checks the limit for pasted text and for text set by the program. A text of 1999 characters
// passes whole, one of 2000 loses a single character, and a paste of 2500 is cut to the same
// length.
void TestFirstOpen::descriptionKeepsAtMost1999()
{
    auto dialog = open();
    QTextEdit* edit = dialog->form()->conn_Description;
    QApplication::clipboard()->setText(QString(2500, QLatin1Char('x')));
    edit->paste();
    QCOMPARE(edit->toPlainText().size(), 1999);
    edit->setPlainText(QString(1999, QLatin1Char('y')));
    QCOMPARE(edit->toPlainText().size(), 1999);
    edit->setPlainText(QString(2000, QLatin1Char('z')));
    QCOMPARE(edit->toPlainText().size(), 1999);
}

// page is an index of toolBox_2; field and button are object names, looked up with findChild().
void TestFirstOpen::passwordsHidden_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("button");
    QTest::newRow("new company") << 0 << "conn_motDePasse"
                                 << "conn_voirMotDePasse";
    QTest::newRow("restore") << 1 << "editPwd"
                             << "voirPwd";
}

void TestFirstOpen::passwordsHidden()
{
    QFETCH(int, page);
    QFETCH(QString, field);
    QFETCH(QString, button);
    auto dialog = open();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    dialog->form()->toolBox_2->setCurrentIndex(page);
    auto* edit = dialog->findChild<QLineEdit*>(field);
    auto* show = dialog->findChild<QToolButton*>(button);
    // findChild() returns null for an unknown name, so this check has to come before the first use
    // of either pointer.
    QVERIFY(edit && show);
    // Polls instead of checking once, as the page just selected may become visible only after some
    // turns of the event loop.
    QTRY_VERIFY(show->isVisible());
    // ">" turns what follows into capitals, each N requires a letter or digit, and the part after
    // the semicolon makes the dash the sign for an empty place.
    QCOMPARE(edit->inputMask(), QStringLiteral(">NNNNNNNNNNNNNNNNNNNN;-"));
    // Empty, it shows its blanks, not a row of dots that reads as a password already typed;
    // hidden from the first letter on.
    QCOMPARE(edit->displayText(), QString(20, QLatin1Char('-')));
    // One letter is enough to switch the field to hidden. The display is therefore searched for
    // that single "K" first, and for "K7Q2" once all twenty characters are in.
    QTest::keyClicks(edit, kPassword.left(1).toLower());
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QVERIFY2(!edit->displayText().contains(kPassword.left(1)), qPrintable(edit->displayText()));
    QTest::keyClicks(edit, kPassword.mid(1).toLower());
    QCOMPARE(edit->text(), kPassword);
    QVERIFY2(!edit->displayText().contains(kPassword.left(4)), qPrintable(edit->displayText()));
    // Shown while the button is held, hidden again once it is let go; the fields keep their
    // place in the tab order.
    QCOMPARE(show->focusPolicy(), Qt::NoFocus);
    // Press and release are sent separately, because the readable state exists only between the
    // two.
    QTest::mousePress(show, Qt::LeftButton);
    QCOMPARE(edit->displayText(), kPassword);
    QTest::mouseRelease(show, Qt::LeftButton);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QVERIFY(!edit->displayText().contains(kPassword.left(4)));
    // Showing and hiding may change only the display, not the content.
    QCOMPARE(edit->text(), kPassword);
}

// before is typed ahead of the click and after follows it. IDs are typed without dashes, which the
// mask supplies: "1LAB42AZUR0001" has to become "1LAB-42-AZUR0001".
void TestFirstOpen::clickRightOfTheTypedText_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty ID") << 0 << "conn_login"
                              << ""
                              << "1LAB42AZUR0001" << kLabLogin;
    QTest::newRow("ID typed in part") << 0 << "conn_login"
                                      << "0CAB"
                                      << "17PARC0001" << kPracticeLogin;
    // Typing stops right at the second dash, so the next character has to land behind it.
    QTest::newRow("ID typed up to a dash") << 0 << "conn_login"
                                           << "0CAB17"
                                           << "PARC0001" << kPracticeLogin;
    QTest::newRow("restore ID") << 1 << "editLogin"
                                << ""
                                << "1LAB42AZUR0001" << kLabLogin;
    QTest::newRow("password typed in part") << 0 << "conn_motDePasse"
                                            << "K7Q2" << kPassword.mid(4).toLower() << kPassword;
    QTest::newRow("restore password") << 1 << "editPwd"
                                      << "" << kPassword << kPassword;
}

// In a masked field the empty places are positions too, so a click at the far right could leave
// the cursor behind them and the next keys in the wrong place. Typing must go on where the text
// ended.
void TestFirstOpen::clickRightOfTheTypedText()
{
    QFETCH(int, page);
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, text);
    auto dialog = open();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    dialog->form()->toolBox_2->setCurrentIndex(page);
    auto* edit = dialog->findChild<QLineEdit*>(field);
    QVERIFY(edit);
    QTRY_VERIFY(edit->isVisible());
    QTest::keyClicks(edit, before);
    // A click near the right end of the field, far past what was typed.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->width() - 4, edit->height() / 2));
    QTest::keyClicks(edit, after);
    QCOMPARE(edit->text(), text);
    // True only if the required places of the mask are filled, so no gap remains between the two
    // typed parts.
    QVERIFY(edit->hasAcceptableInput());
}

// Goes through the button, unlike the other restore tests, which call restaureCloud() directly.
// Company, users and preferences must all arrive in the local database.
void TestFirstOpen::restore()
{
    // The same version as the program's, so the version check lets the restore through.
    const uint cloudId = SocieteFixture::seedCloudCompany(*fx, kLabLogin, {{"version", 1.201}});
    QVERIFY(cloudId);
    QVERIFY(SocieteFixture::seedCloudUser(*fx, cloudId, "Martin", "Paul"));
    QVERIFY(SocieteFixture::seedCloudUser(*fx, cloudId, "Durand", "Anne"));
    QVERIFY(fx->execCloud("INSERT INTO societeData (idSociete, preferences) VALUES (?, ?)",
                          {cloudId, "prefAge:needed;prefMailAlert:needed"}));
    auto dialog = open();
    Ui_FirstOpen* ui = dialog->form();
    ui->editLogin->setText(kLabLogin);
    ui->editPwd->setText(kPassword);
    ModalCloser closer;
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    QTest::mouseClick(ui->restaurationCloud, Qt::LeftButton);
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(accepted.count(), 1);
    QVERIFY(dialog->restoredFromCloud);
    QCOMPARE(countLocal("societe"), 1);
    // The name is not set in this test; it comes from the company that SocieteFixture seeds.
    QCOMPARE(fx->scalarLocal("SELECT CONCAT(idCloud, '|', login, '|', nom) FROM societe").toString(),
             QString::number(cloudId) + "|" + kLabLogin + "|Laboratoire Azur");
    QCOMPARE(countLocal("utilisateur"), 2);
    // The local preferences row is found by the cloud ID of the company, not by a local one.
    QCOMPARE(fx->scalarLocal("SELECT preferences FROM societeData WHERE idSociete = ?", {cloudId}).toString(),
             QStringLiteral("prefAge:needed;prefMailAlert:needed"));
    QCOMPARE(company->idCloud, cloudId);
    QCOMPARE(fx->scalarCloud("SELECT CONCAT(login, '|', installType) FROM installLog").toString(),
             kLabLogin + "|update");
}

// box is the beginning of the expected message; when it is empty, the restore has to succeed
// without a message.
void TestFirstOpen::restoreVersions_data()
{
    QTest::addColumn<double>("cloudVersion");
    QTest::addColumn<bool>("cloudDown");
    QTest::addColumn<QString>("box");
    QTest::newRow("same version restores") << 1.201 << false << "";
    QTest::newRow("older version restores") << 1.2 << false << "";
    // The smallest step between versions must count, although they are handled as floating-point
    // numbers: 1.202 against 1.201 is refused.
    QTest::newRow("newer by 0.001 refused")
        << 1.202 << false
        << "Restauration impossible. La version de la société sur le cloud (1.202) est supérieure à celle de ce "
           "logiciel (1.201). Veuillez installer la dernière version du logiciel.";
    QTest::newRow("cloud unreachable") << 1.201 << true << "Aucune société";
}

void TestFirstOpen::restoreVersions()
{
    QFETCH(double, cloudVersion);
    QFETCH(bool, cloudDown);
    QFETCH(QString, box);
    QVERIFY(SocieteFixture::seedCloudCompany(*fx, kPracticeLogin, {{"version", cloudVersion}}));
    if (cloudDown) {
        SQL_tools::dbCloudIp = QStringLiteral("127.0.0.1");
        SQL_tools::dbPort = 1; // nothing listens there
    }
    auto dialog = open();
    dialog->form()->editLogin->setText(kPracticeLogin);
    dialog->form()->editPwd->setText(kPassword);
    ModalCloser closer;
    // An answer is prepared only where a box is due, so one that appears during a successful
    // restore is counted as unexpected.
    if (!box.isEmpty())
        closer.acceptNext();
    dialog->restaureCloud();
    QCOMPARE(closer.unexpectedCount(), 0);
    // An empty box text doubles as the flag for success in this check and the next ones: accepted,
    // marked as restored and one local company, or none of these.
    QCOMPARE(dialog->result() == QDialog::Accepted, box.isEmpty());
    QCOMPARE(dialog->restoredFromCloud, box.isEmpty());
    QCOMPARE(countLocal("societe"), box.isEmpty() ? 1 : 0);
    if (!box.isEmpty()) {
        QCOMPARE(closer.last().title, QStringLiteral("CHROMALYNE™"));
        // Compares only the beginning, because the row for the unreachable cloud gives just the
        // first words.
        QVERIFY2(closer.last().text.startsWith(box), qPrintable(closer.last().text));
        QCOMPARE(sql->getId(), kPracticeLogin); // the credentials stay set
    }
}

// Three characters instead of twenty are refused with a box before the credentials reach
// SQL_tools, so its ID stays empty.
void TestFirstOpen::restoreRefusedInput()
{
    auto dialog = open();
    dialog->form()->editLogin->setText(kPracticeLogin);
    dialog->form()->editPwd->setText("ABC");
    ModalCloser closer;
    closer.acceptNext();
    dialog->restaureCloud();
    QCOMPARE(closer.last().title, QStringLiteral("CHROMALYNE™"));
    QCOMPARE(closer.last().text, QStringLiteral("Veuillez renseigner votre identifiant et votre mot de passe "
                                                "Chromalyne™ pour effectuer une récupération de société."));
    QVERIFY(sql->getId().isEmpty());
}

// A restore is all or nothing. When the users cannot be written, no company may remain locally,
// the dialog stays unaccepted, and the cloud gets no entry in installLog.
void TestFirstOpen::restoreThatFailsLeavesNoCompany()
{
    const uint cloudId = SocieteFixture::seedCloudCompany(*fx, kPracticeLogin, {{"version", 1.201}});
    QVERIFY(SocieteFixture::seedCloudUser(*fx, cloudId, "Martin", "Paul"));
    // The local server refuses the users: the restore fails half-way.
    QVERIFY2(fx->execLocal("CREATE TRIGGER firstopen_refuse BEFORE INSERT ON utilisateur FOR EACH ROW "
                           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"),
             qPrintable(fx->lastError()));
    auto dialog = open();
    dialog->form()->editLogin->setText(kPracticeLogin);
    dialog->form()->editPwd->setText(kPassword);
    ModalCloser closer;
    closer.acceptNext();
    dialog->restaureCloud();
    // Dropped before the checks, because a failed one returns at once and would leave the trigger
    // to refuse users in later tests.
    fx->execLocal("DROP TRIGGER firstopen_refuse");
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().title, QStringLiteral("CHROMALYNE™"));
    QVERIFY(closer.last().text.startsWith("La restauration de la société a échoué."));
    QVERIFY(dialog->result() != QDialog::Accepted);
    QVERIFY(!dialog->restoredFromCloud);
    QCOMPARE(countLocal("societe"), 0);
    QCOMPARE(countLocal("utilisateur"), 0);
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM installLog").toInt(), 0);
}

void TestFirstOpen::informationBoxes()
{
    auto dialog = open();
    ModalCloser closer;
    for (QPushButton* b : {dialog->form()->butInfoDescr, dialog->form()->butInfoWeb, dialog->form()->pushButton_3}) {
        // One call answers one box, so it is repeated for each button.
        closer.acceptNext();
        b->click();
        QCOMPARE(closer.last().title, QStringLiteral("Information"));
        // A single button means that the box informs and asks nothing.
        QCOMPARE(closer.last().buttons.size(), 1);
    }
    QCOMPARE(closer.handledCount(), 3);
}

// hook: what the address dialog answers (-1: no address dialog at all).
void TestFirstOpen::addressPage_data()
{
    // hook is the value returned by the replaced address dialog: 1 closes the page as accepted, 0
    // leaves it open. dialogsRun is how often that dialog must have been called.
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("hook");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("dialogsRun");
    QTest::newRow("address confirmed") << "cbAddr" << 1 << true << 1;
    QTest::newRow("address dialog cancelled") << "cbAddr" << 0 << false << 1;
    // The hook would answer 1 here, but this button must accept the page without calling it.
    QTest::newRow("Ignorer") << "butSuiv2" << 1 << true << 0;
}

void TestFirstOpen::addressPage()
{
    QFETCH(QString, button);
    QFETCH(int, hook);
    QFETCH(bool, accepted);
    QFETCH(int, dialogsRun);
    FirstOpenNext page(company.get());
    QCOMPARE(page.objectName(), QStringLiteral("FirstOpenNext"));
    QCOMPARE(page.size(), QSize(380, 200));
    QCOMPARE(page.windowTitle(), QStringLiteral("Configuration du compte"));
    int runs = 0;
    // Stands in for the address dialog and counts its calls. Being handed another company yields
    // -1, so the row "address confirmed" then fails.
    SettingsHooks::setSocieteAddress = [&](societe* c) {
        ++runs;
        if (c != company.get())
            return -1;
        return hook;
    };
    QSignalSpy done(&page, &QDialog::accepted);
    page.findChild<QAbstractButton*>(button)->click();
    QCOMPARE(runs, dialogsRun);
    QCOMPARE(done.count(), accepted ? 1 : 0);
    // Confirming or skipping the address must not write a company to the local database.
    QCOMPARE(countLocal("societe"), 0);
}

QTEST_MAIN(TestFirstOpen)
#include "tst_firstopen.moc"
