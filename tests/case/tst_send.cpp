// Sending an order: the sending dialog's reactions, the checks before it opens (measurement,
// lab, the lab's preferences from the cloud, needed and recommended fields, channels), and the
// print, mail and cloud channels with the state they leave the record in.

#include "casefixture.h"
#include "conjointe.h"
#include "conjointe_form.h"
#include "fiche_form.h"
#include "mailreader.h"
#include "modalcloser.h"
#include "openedfiles.h"
#include "qcalendartovik.h"
#include "senddialog.h"
#include "storage_tools.h"
#include "tovik_globals.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

using CaseFixture::Env;

namespace {

// An unset variable gives an empty string, which the cloud and mail tests read as a service that
// is not running, so they skip.
QString envText(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Stands for the main window's askPrintForMail: fills the PDF as the print service would.
class MailPdfSource : public QObject
{
    Q_OBJECT
public:
    // Small stand-alone content that the mail test compares byte for byte with the attachment. A
    // test clears it to play a print that produced nothing.
    QByteArray pdf = QByteArray("%PDF-1.4 test order\n%%EOF\n");
    int calls = 0;
    // Arguments of the last request, kept so that a test can check what the dialog's name and
    // photo boxes passed on.
    bool lastName = false, lastPhotos = false;
public slots:
    // Writes through the pointer carried by the signal, so the connection has to be direct: the
    // buffer is then filled before the emit returns. A queued call would write later, when the
    // sender's buffer may be gone.
    void fill(QByteArray* out, fiche*, bool sendName, bool sendPhotos)
    {
        ++calls;
        lastName = sendName;
        lastPhotos = sendPhotos;
        *out = pdf;
    }
};

// A snapshot copied out of the dialog, because the dialog is gone by the time the test checks it.
// The flags start false and the dates invalid, so a false flag alone does not prove that the
// dialog opened; the tests also look at the handled count or at a flag that must be true.
struct DialogSeen
{
    bool cloud = false, mail = false, print = false, numberRow = false;
    QDate minimum, maximum, selected;
};

// Answers the sending dialog: notes its state, then runs `act` (which accepts or rejects it).
void answerDialog(ModalCloser& closer, DialogSeen* seen, std::function<void(SendFicheDialog*)> act)
{
    // The handler runs later, when butValid opens the dialog, so it captures copies of the pointer
    // and of the function. The DialogSeen behind the pointer must still exist then. A widget of
    // another class gets false, meaning this handler did not take it.
    closer.handleNext([seen, act](QWidget* w) {
        auto* dialog = qobject_cast<SendFicheDialog*>(w);
        if (!dialog)
            return false;
        // The state is read before act runs, since act clicks buttons and closes the dialog. A
        // null pointer skips the notes for tests that need just the answer.
        if (seen) {
            seen->cloud = dialog->ui.butCloudCommande->isEnabled();
            seen->mail = dialog->ui.butMailCommande->isEnabled();
            seen->print = dialog->ui.butImprCommande->isEnabled();
            // isHidden reports whether the row itself was hidden, whereas isVisible would also
            // depend on its parents being on screen.
            seen->numberRow = !dialog->ui.widNumBonCommande->isHidden();
            seen->minimum = dialog->ui.mDate->minimumDate();
            seen->maximum = dialog->ui.mDate->maximumDate();
            seen->selected = dialog->ui.mDate->selectedDate();
        }
        // This must end the dialog, or the call that opened it would not return.
        act(dialog);
        return true;
    });
}

// Triggers the action itself instead of clicking the print button, so no popup menu opens and no
// answer has to be queued for one.
void choosePrint(SendFicheDialog* d, bool detailed)
{
    (detailed ? d->actionDetaille : d->actionSimple)->trigger();
}

} // namespace

// Qt Test runs the private slots in their order of declaration and feeds a test from the slot of
// the same name ending in _data. One environment serves the whole run; init puts it back to a
// known state before each data row.
class TestSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // Dialog
    void channelStates_data();
    void channelStates();
    void printMenuLeftWithoutChoice();
    void textLimits_data();
    void textLimits();
    void orderNumberCheck_data();
    void orderNumberCheck();

    // Checks
    void requirementsFromPreferences_data();
    void requirementsFromPreferences();
    void refusedBeforeTheDialog_data();
    void refusedBeforeTheDialog();
    void preferenceMessagesFromTheCloud_data();
    void preferenceMessagesFromTheCloud();
    void handEnteredLabWithDeadCloud();
    void labOnTheCloudOffersOnlyTheCloud();
    void stateDispatch();

    // Channels
    void printSend_data();
    void printSend();
    void printSendCancelled();
    void failingPrintStaysInPreparation();
    void refusedCloudSendShowsTheWindow_data();
    void refusedCloudSendShowsTheWindow();
    void cloudSend();
    void mailSend();
    void mailRefusedWithoutPdf();

private:
    // With both arguments left at 0 the record names a lab but is linked to none.
    FicheSeed seedFor(uint labContact = 0, uint labCloud = 0) const;
    // Can return null, so the callers verify the result before using it.
    std::unique_ptr<fiche> openSeed(const FicheSeed& seed);
    uint addContact(uint contactIdCloud, const QString& mail);
    void cloudSession();
    // Exists from initTestCase to cleanupTestCase and is shared by the tests in between.
    std::unique_ptr<Env> env;
    // Root of the export folders, removed with the test object.
    QTemporaryDir dir;
    // The export path is a static member of fiche, so its first value is kept here and put back at
    // the end.
    QString savedImportExport;
    // Counts the rows run so far, to give each one its own export folder.
    int m_round = 0;
};

void TestSend::initTestCase()
{
    env = std::make_unique<Env>();
    // A failure here makes Qt Test skip the test functions, so none of them runs on a broken
    // environment.
    QVERIFY2(env->ok(), qPrintable(env->error()));
    QVERIFY(dir.isValid());
    savedImportExport = fiche::Import_Export_PATH;
}

void TestSend::init()
{
    // The general reset comes first; the lines after it set what these tests rely on, whatever the
    // previous row left.
    env->reset();
    env->fx->clearLocal({QStringLiteral("contact")});
    env->sql->changeId(QStringLiteral("0000042"));
    // Starts each test with a password that opens no cloud session. A test that needs the cloud
    // calls cloudSession, which replaces both the login and the password.
    env->sql->changePwd(QStringLiteral("no cloud for this test"));
    // Without these two the mail channel is not offered, so a test about mail has to fill them in
    // itself.
    env->user->mail.clear();
    env->user->mailMdp.clear();
    // The rows of one test share its function name, so the counter keeps their folders apart. With
    // m_round at 7, the next row of printSend gets printSend-8/Import_Export and cannot find a PDF
    // left by the row before.
    fiche::Import_Export_PATH =
        dir.filePath(QStringLiteral("%1-%2/Import_Export").arg(QTest::currentTestFunction()).arg(++m_round));
}

void TestSend::cleanupTestCase()
{
    fiche::Import_Export_PATH = savedImportExport;
    // This is the reset of the smart pointer, which destroys the environment; env->reset() in init
    // merely prepares it for the next test.
    env.reset();
}

void TestSend::cloudSession()
{
    if (!env->fx->cloudOk())
        QSKIP("no cloud test server");
    // Replaces the identity that init set, so this has to run before the test opens a record or
    // sends it.
    env->sql->changeId(DbFixture::cloudLogin());
    env->sql->changePwd(DbFixture::cloudPassword());
}

// A contactIdCloud of 0 makes a lab entered by hand, while another value ties the contact to a lab
// in the cloud. The returned row id is what seedFor expects as labContact; tests on cloud labs
// pass the cloud id instead and ignore it.
uint TestSend::addContact(uint contactIdCloud, const QString& mail)
{
    return env->fx->insertLocal(QStringLiteral("contact"), {{"IdUser", env->user->idUtilisateur},
                                                            {"contactIdCloud", contactIdCloud},
                                                            {"contactName", "Labo du Quai"},
                                                            {"email", mail},
                                                            {"contactDateLastUse", QDateTime::currentDateTimeUtc()}});
}

// The lab is recorded in one of two ways, not both: a cloud id goes into idCloudSociete2 and
// forces idCloudUser2 to 0, otherwise the local contact goes into idCloudUser2. seedFor(0, 4401)
// gives 4401 and 0; seedFor(12) gives 0 and 12.
FicheSeed TestSend::seedFor(uint labContact, uint labCloud) const
{
    FicheSeed seed;
    seed.idUser = uint(env->user->idUtilisateur);
    seed.idCloudSociete2 = labCloud;
    seed.idCloudUser2 = labCloud ? 0 : labContact;
    seed.nom_societe2 = QStringLiteral("Labo du Quai");
    // Level 0 asks for no zones, so the measurement passes on its contour alone. The refusal tests
    // raise the level on the open record to 1 or 2.
    seed.exigence = 0;
    seed.VARCHAR1.clear();
    return seed;
}

std::unique_ptr<fiche> TestSend::openSeed(const FicheSeed& seed)
{
    // The row is inserted first and the window is then opened from its id, so the tests go through
    // the normal loading of a record.
    auto w = env->openFully(env->insert(CaseFixture::record(seed)));
    // A fixed-prosthesis order complete enough to send: type, alloy and stump chosen.
    if (w && w->conjointeForm()) {
        Ui_conjointe* form = w->conjointeForm()->form();
        // The casts give the three pointers one common type, which the braced list needs to be
        // deduced. Index 0 is the first entry of each list; without a choice, the check of
        // required fields could stop the order before the dialog.
        for (QComboBox* combo :
             {static_cast<QComboBox*>(form->comboTypeProt), static_cast<QComboBox*>(form->comboAlliage),
              static_cast<QComboBox*>(form->comboMoignon)})
            combo->setCurrentIndex(0);
    }
    return w;
}

// ---- Dialog ---------------------------------------------------------------------------------

void TestSend::channelStates_data()
{
    // The clicks are applied in order, and the other columns describe the dialog after the last
    // one.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("textEnabled");
    QTest::addColumn<bool>("note");
    // Before a channel is chosen the dialog cannot be validated and the text is disabled, though
    // the caption already speaks of the mail.
    QTest::newRow("start") << QStringList() << false << "Corps de l'Email (facultatif):" << false << false;
    QTest::newRow("cloud") << QStringList{"cloud"} << true << "Commentaire (facultatif):" << true << true;
    QTest::newRow("mail") << QStringList{"mail"} << true << "Corps de l'Email (facultatif):" << true << false;
    QTest::newRow("print simple") << QStringList{"simple"} << true << "Corps de l'Email (facultatif):" << false
                                  << false;
    QTest::newRow("mail then cloud") << QStringList{"mail", "cloud"} << true << "Commentaire (facultatif):" << true
                                     << true;
    // The mixed rows check that the last channel decides and that nothing of the earlier one
    // remains. Here the caption returns to the mail's, the text is disabled and the note is
    // emptied.
    QTest::newRow("cloud then print") << QStringList{"cloud", "detailed"} << true
                                      << "Corps de l'Email (facultatif):" << false << false;
    QTest::newRow("print then mail") << QStringList{"simple", "mail"} << true
                                     << "Corps de l'Email (facultatif):" << true << false;
    QTest::newRow("print then cloud") << QStringList{"detailed", "cloud"} << true << "Commentaire (facultatif):" << true
                                      << true;
}

void TestSend::channelStates()
{
    QFETCH(QStringList, clicks);
    QFETCH(bool, valid);
    QFETCH(QString, caption);
    QFETCH(bool, textEnabled);
    QFETCH(bool, note);
    SendFicheDialog d;
    QCOMPARE(d.size(), QSize(550, 700));
    // Name and photos are sent unless the user unticks them. mailSend relies on this: it leaves
    // the boxes alone and expects both flags to be true.
    QVERIFY(d.ui.boxNom->isChecked() && d.ui.boxPhoto->isChecked());
    QString previous;
    for (const QString& click : clicks) {
        // Fills the text before each click, so that there is something to lose. This works even
        // while the field is disabled, as it is at the start.
        d.ui.textMail->setPlainText(QStringLiteral("texte"));
        if (click == QLatin1String("cloud"))
            d.ui.butCloudCommande->click();
        else if (click == QLatin1String("mail"))
            d.ui.butMailCommande->click();
        else
            choosePrint(&d, click == QLatin1String("detailed"));
        // Entering or leaving the cloud or the mail empties the text.
        const bool textChannel = [](const QString& c) {
            return c == QLatin1String("cloud") || c == QLatin1String("mail");
        }(click);
        // previous is empty on the first click. In "cloud then print" the second click is checked
        // because the cloud was left; in "print simple" neither side is a text channel, so the
        // text is not checked.
        const bool fromTextChannel = previous == QLatin1String("cloud") || previous == QLatin1String("mail");
        if (textChannel || fromTextChannel)
            QCOMPARE(d.ui.textMail->toPlainText(), QString());
        previous = click;
    }
    QCOMPARE(d.ui.butValid->isEnabled(), valid);
    QCOMPARE(d.ui.textTitleMail->text(), caption);
    QCOMPARE(d.ui.textMail->isEnabled(), textEnabled);
    QCOMPARE(d.ui.textTitleMail->isEnabled(), textEnabled);
    QCOMPARE(!d.ui.labNoteModifContour->text().isEmpty(), note);
    // Counts the checked buttons instead of naming one, which proves that the three channels
    // exclude each other: 0 before a click, then exactly 1 even after two different clicks.
    const int checked = int(d.ui.butCloudCommande->isChecked()) + int(d.ui.butMailCommande->isChecked())
                        + int(d.ui.butImprCommande->isChecked());
    QCOMPARE(checked, clicks.isEmpty() ? 0 : 1);
}

void TestSend::printMenuLeftWithoutChoice()
{
    SendFicheDialog d;
    // Mail is chosen first so that there is an earlier choice to return to when the menu closes
    // without an action.
    d.ui.butMailCommande->click();
    d.show();
    ModalCloser closer;
    // Must be queued before the click, because the open menu holds control until something closes
    // it.
    closer.rejectNext(); // the popup menu closed without a choice
    // A real mouse click is needed here, as choosePrint would bypass the menu, and so the dialog
    // has to be shown first.
    QTest::mouseClick(d.ui.butImprCommande, Qt::LeftButton);
    QVERIFY(closer.waitForHandled(1));
    // The print button must not stay checked after a menu left without a choice: the mail remains
    // selected and the order can still be validated.
    QVERIFY(d.ui.butMailCommande->isChecked());
    QVERIFY(!d.ui.butImprCommande->isChecked());
    QVERIFY(d.ui.butValid->isEnabled());
    QCOMPARE(closer.last().actions, (QStringList{"Simple", "Détaillé"}));
}

void TestSend::textLimits_data()
{
    // The limits are 200 characters and two line breaks, and the rows sit on both sides of each.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("200th character accepted") << QString(199, QLatin1Char('a')) << "b" << true;
    QTest::newRow("201st character refused") << QString(200, QLatin1Char('a')) << "b" << false;
    // "un\ndeux" holds one break, so one more makes two and is accepted. The next row starts with
    // two, so its third is refused.
    QTest::newRow("second line break accepted") << "un\ndeux"
                                                << "\n"
                                                << true;
    QTest::newRow("third line break refused") << "un\ndeux\ntrois"
                                              << "\n"
                                              << false;
    // 5 + 300 characters go over the limit, and the whole paste is refused: the text stays "court"
    // and is not filled up to 200.
    QTest::newRow("paste over the limit refused") << "court" << QString(300, QLatin1Char('x')) << false;
}

void TestSend::textLimits()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    SendFicheDialog d;
    // The cloud button enables the text but also empties it, so the starting text is set after the
    // click.
    d.ui.butCloudCommande->click();
    d.ui.textMail->setPlainText(start);
    QTextCursor cursor = d.ui.textMail->textCursor();
    // Inserting in the middle shows that a refusal gives back the exact earlier text. Cutting the
    // end down to the limit would leave the new character at position 3 and fail the comparison.
    cursor.setPosition(3);
    d.ui.textMail->setTextCursor(cursor);
    d.ui.textMail->insertPlainText(typed);
    QCOMPARE(d.ui.textMail->toPlainText(), accepted ? QString(start).insert(3, typed) : start);
    // For a refused single character the cursor must also return to where it was; the refused
    // paste is checked on its text alone.
    if (!accepted && typed.size() == 1)
        QCOMPARE(d.ui.textMail->textCursor().position(), 3);
}

void TestSend::orderNumberCheck_data()
{
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("required, empty") << true << "" << false;
    // The number is tested for being empty, not for being blank, so two spaces pass.
    QTest::newRow("required, blanks") << true << "  " << true;
    QTest::newRow("required, typed") << true << "BC-7" << true;
    QTest::newRow("not required, empty") << false << "" << true;
}

void TestSend::orderNumberCheck()
{
    QFETCH(bool, required);
    QFETCH(QString, number);
    QFETCH(bool, accepted);
    SendFicheDialog d;
    d.setOrderNumberRequired(required);
    QCOMPARE(!d.ui.widNumBonCommande->isHidden(), required);
    d.ui.leNumBonCommande->setText(number);
    // A channel must be chosen first, because the validation button is disabled until then and its
    // click would do nothing.
    d.ui.butCloudCommande->click();
    ModalCloser closer;
    // The message box blocks inside the click, so its answer is queued beforehand. Where the
    // number is accepted nothing is queued and the handled count must stay 0.
    if (!accepted)
        closer.acceptNext();
    d.ui.butValid->click();
    // A dialog's result starts as Rejected, so a refused validation leaves it there and the dialog
    // stays open.
    QCOMPARE(d.result() == QDialog::Accepted, accepted);
    QCOMPARE(closer.handledCount(), accepted ? 0 : 1);
    if (!accepted) {
        QCOMPARE(closer.last().title, QStringLiteral("Fiche incomplète"));
        QCOMPARE(closer.last().text, QStringLiteral("Veuillez renseigner le numéro de bon de commande prothésiste"));
    }
}

// ---- Checks ---------------------------------------------------------------------------------

void TestSend::requirementsFromPreferences_data()
{
    // The preferences are key:value items separated by semicolons. Besides the two lists of fields
    // they set two flags: whether the built-in order form is used and whether the lab wants a
    // notice.
    QTest::addColumn<QString>("preferences");
    QTest::addColumn<bool>("photo");
    QTest::addColumn<QStringList>("needed");
    QTest::addColumn<QStringList>("recommended");
    QTest::addColumn<bool>("builtIn");
    QTest::addColumn<bool>("notice");
    QTest::newRow("empty") << "" << false << QStringList() << QStringList() << true << false;
    // The needed list follows the order of the string, so photos come before age. prefMailAlert
    // and prefCommandQY add no field to it: the first sets the notice, and the second with the
    // value "needed" leaves the built-in form on.
    QTest::newRow("all needed, in string order")
        << "prefPictures:needed;prefAge:needed;prefGenre:needed;prefMailAlert:needed;prefCommandQY:needed" << false
        << QStringList{"Photos du patient", "Age du patient", "Genre du patient"} << QStringList() << true << true;
    QTest::newRow("recommended") << "prefAge:recommended;prefGenre:recommended;prefPictures:recommended" << false
                                 << QStringList()
                                 << QStringList{"Age du patient", "Genre du patient", "Photos du patient"} << true
                                 << false;
    // A needed item that the record already has is dropped from the list.
    QTest::newRow("photo present") << "prefPictures:needed" << true << QStringList() << QStringList() << true << false;
    QTest::newRow("own order form") << "prefCommandQY:none" << false << QStringList() << QStringList() << false
                                    << false;
    QTest::newRow("mail alert only when needed")
        << "prefMailAlert:recommended" << false << QStringList() << QStringList() << true << false;
    // Malformed items are skipped without stopping the reading: one without a value, one with
    // three parts, one with a capital in "Needed", one with empty sides and an empty one. The last
    // item is still read, so photos alone are needed.
    QTest::newRow("malformed and case") << "prefAge;prefGenre:needed:x;prefAge:Needed;:;;prefPictures:needed" << false
                                        << QStringList{"Photos du patient"} << QStringList() << true << false;
}

void TestSend::requirementsFromPreferences()
{
    QFETCH(QString, preferences);
    QFETCH(bool, photo);
    QFETCH(QStringList, needed);
    QFETCH(QStringList, recommended);
    QFETCH(bool, builtIn);
    QFETCH(bool, notice);
    // Zero for age and sex means not given. The last argument says that the photos are missing,
    // hence the negation of the photo column.
    const fiche::SendRequirements r = fiche::labRequirements(preferences, 0, 0, !photo);
    QCOMPARE(r.needed, needed);
    QCOMPARE(r.recommended, recommended);
    QCOMPARE(r.builtInForm, builtIn);
    QCOMPARE(r.labNotice, notice);
    // A given age and sex satisfy their items.
    const fiche::SendRequirements given = fiche::labRequirements(preferences, 42, 1, false);
    QVERIFY(given.needed.isEmpty() && given.recommended.isEmpty());
}

void TestSend::refusedBeforeTheDialog_data()
{
    // Each row spoils one thing in an order that could otherwise be sent, and the message tells
    // which check stopped it.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("no contour") << "contour"
                                << "Erreur"
                                << "Prise de teinte non valide. Impossible d'envoyer la commande.";
    QTest::newRow("standard without three zones") << "zones1"
                                                  << "Erreur"
                                                  << "Prise de teinte non valide. Impossible d'envoyer la commande.";
    QTest::newRow("strong without nine zones") << "zones2"
                                               << "Erreur"
                                               << "Prise de teinte non valide. Impossible d'envoyer la commande.";
    QTest::newRow("no lab") << "lab"
                            << "Fiche incomplète"
                            << "Le champ \"Laboratoire\" est obligatoire pour poursuivre.";
    QTest::newRow("no patient, no tooth") << "patient"
                                          << "Attention"
                                          << "Les champs suivants sont obligatoires pour l'envoi de la fiche au "
                                             "laboratoire selectionné :\n\t- Patient\n\t- Dent de référence\n\t- Dent "
                                             "de production\nMerci de les compléter";
}

void TestSend::refusedBeforeTheDialog()
{
    QFETCH(QString, fault);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // A contact without a cloud id keeps the cloud out of these checks.
    const uint contact = addContact(0, QString());
    auto w = openSeed(seedFor(contact));
    QVERIFY(w);
    if (fault == QLatin1String("contour"))
        w->contour->nbPixels = 0;
    if (fault == QLatin1String("zones1")) {
        // Level 1 is refused when zonagesValides[1] is false.
        w->exigence = 1;
        w->zonagesValides[1] = false;
    }
    if (fault == QLatin1String("zones2")) {
        w->exigence = 2;
        // The first set of zones is made valid on purpose, so that the refusal at level 2 comes
        // from zonagesValides[2].
        w->zonagesValides[1] = true;
        w->zonagesValides[2] = false;
    }
    // The record stays linked to its contact; an empty text on the button is enough for the lab to
    // count as missing.
    if (fault == QLatin1String("lab"))
        w->ui->butCollaborateur->setText(QString());
    if (fault == QLatin1String("patient")) {
        // A patient name made of blanks counts as missing, unlike the order number in the dialog.
        // The three absences are reported together in one message.
        w->ui->butPatient->setText(QStringLiteral("  "));
        w->dentReference = 0;
        w->dentProduction = 0;
    }
    ModalCloser closer;
    // One answer is queued for the message. The two counts below would differ if the sending
    // dialog opened as well.
    closer.acceptNext();
    w->butValid();
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.last().title, title);
    QCOMPARE(closer.last().text, text);
    // The state is read from the database, so this shows that the refusal wrote no progress to the
    // record.
    QCOMPARE(env->column(w->idFiche, QStringLiteral("avancement")).toInt(), 0);
}

void TestSend::preferenceMessagesFromTheCloud_data()
{
    // An empty answer stands for a message that is simply accepted; "Oui" or "Non" is the label of
    // the button to press. The dialog column says whether the sending dialog must follow.
    QTest::addColumn<QString>("preferences");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("needed age and sex")
        << "prefAge:needed;prefGenre:needed"
        << ""
        << "Attention"
        << "Les champs suivants sont obligatoires pour l'envoi de la fiche au laboratoire "
           "selectionné :\n\t- Age du patient\n\t- Genre du patient\nMerci de les compléter"
        << false;
    QTest::newRow("recommended photos, no") << "prefPictures:recommended"
                                            << "Non"
                                            << "Attention"
                                            << "Les champs suivants sont recommandés pour l'envoi de la fiche au "
                                               "laboratoire selectionné :\n\t- Photos du patient\nVoulez-vous tout de "
                                               "même envoyer la fiche ?"
                                            << false;
    QTest::newRow("recommended photos, yes") << "prefPictures:recommended"
                                             << "Oui"
                                             << "Attention"
                                             << "Les champs suivants sont recommandés pour l'envoi de la fiche au "
                                                "laboratoire selectionné :\n\t- Photos du patient\nVoulez-vous tout de "
                                                "même envoyer la fiche ?"
                                             << true;
    // When both kinds are missing, the needed fields are reported alone and end the attempt. The
    // photos are not mentioned and no question is asked.
    QTest::newRow("needed wins over recommended")
        << "prefPictures:recommended;prefAge:needed"
        << ""
        << "Attention"
        << "Les champs suivants sont obligatoires pour l'envoi de la fiche au "
           "laboratoire selectionné :\n\t- Age du patient\nMerci de les "
           "compléter"
        << false;
}

void TestSend::preferenceMessagesFromTheCloud()
{
    QFETCH(QString, preferences);
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, dialog);
    cloudSession();
    env->fx->clearCloud({QStringLiteral("societeData")});
    // The same id goes into the preferences, the contact and the record, which is how the order
    // finds its lab's preferences.
    const uint lab = 4401;
    QVERIFY(env->fx->execCloud(QStringLiteral("REPLACE INTO societeData (idSociete, preferences) VALUES (?, ?)"),
                               {lab, preferences}));
    addContact(lab, QStringLiteral("labo@quai.test"));
    FicheSeed seed = seedFor(0, lab);
    // Zero makes both age and sex count as missing.
    seed.sexe_age = 0;
    auto w = openSeed(seed);
    QVERIFY(w);
    // Emptying the four contexts makes the patient's photos count as missing. It is done after
    // opening, since opening loads the record.
    w->contexte1.clear();
    w->contexte2.clear();
    w->contexte3.clear();
    w->contexte4.clear();
    ModalCloser closer;
    if (answer.isEmpty())
        closer.acceptNext();
    else
        closer.clickNext(answer);
    DialogSeen seen;
    // Answers are used in the order they are queued: the message first, then the dialog.
    if (dialog)
        answerDialog(closer, &seen, [](SendFicheDialog* d) { d->reject(); });
    w->butValid();
    QCOMPARE(closer.unexpectedCount(), 0);
    // "Oui" leads to two windows, the question and the dialog. "Non" and a needed field stop at
    // one.
    QCOMPARE(closer.handledCount(), dialog ? 2 : 1);
    QCOMPARE(closer.seen().first().title, title);
    QCOMPARE(closer.seen().first().text, text);
    if (answer == QLatin1String("Oui") || answer == QLatin1String("Non")) {
        QStringList buttons = closer.seen().first().buttons;
        // The order of buttons in a message box depends on the platform, so the labels are sorted
        // before they are compared.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"Non", "Oui"}));
    }
}

void TestSend::handEnteredLabWithDeadCloud()
{
    // The cloud is unreachable: a lab entered by hand needs nothing from it.
    env->sql->changePwd(QStringLiteral("wrong"));
    const uint contact = addContact(0, QStringLiteral("labo@quai.test"));
    FicheSeed seed = seedFor(contact);
    seed.dateDeliver = QDateTime();
    auto w = openSeed(seed);
    QVERIFY(w);
    // The date is emptied on the open record too, so that the dialog has to come up with its
    // default date.
    w->dateDeliver = QDateTime();
    // Mail needs both the user's address and password; with them set, the lab's own address makes
    // the channel available.
    env->user->mail = QStringLiteral("paul@cabinet.test");
    env->user->mailMdp = QStringLiteral("secret");
    ModalCloser closer;
    DialogSeen seen;
    answerDialog(closer, &seen, [](SendFicheDialog* d) { d->reject(); });
    w->butValid();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.handledCount(), 1);
    // A lab without a cloud id cannot receive a cloud order, and without its preferences no order
    // number is asked for.
    QVERIFY(!seen.cloud);
    QVERIFY(seen.print);
    QVERIFY(seen.mail);
    QVERIFY(!seen.numberRow);
    const QDate tomorrow = QDate::currentDate().addDays(1);
    // The delivery date can go from tomorrow to 200 days from today, and the first allowed day is
    // selected when the record has none.
    QCOMPARE(seen.minimum, tomorrow);
    QCOMPARE(seen.maximum, QDate::currentDate().addDays(200));
    QCOMPARE(seen.selected, tomorrow);
    // The default date is stored although the dialog was closed.
    QCOMPARE(env->column(w->idFiche, QStringLiteral("dateDeliver")).toDate(), tomorrow);

    // Without the user's mail password the mail channel is not offered.
    env->user->mailMdp.clear();
    answerDialog(closer, &seen, [](SendFicheDialog* d) { d->reject(); });
    w->butValid();
    // seen still held mail as true from the first opening, so false here also proves that the
    // dialog opened a second time and was noted again.
    QVERIFY(!seen.mail);
    QVERIFY(seen.print);
}

void TestSend::labOnTheCloudOffersOnlyTheCloud()
{
    cloudSession();
    env->fx->clearCloud({QStringLiteral("societeData")});
    const uint lab = 4402;
    // A prefCommandQY value other than "needed" means that the lab has its own order form, which
    // is why the order number row must show.
    QVERIFY(env->fx->execCloud(QStringLiteral("REPLACE INTO societeData (idSociete, preferences) VALUES (?, ?)"),
                               {lab, QStringLiteral("prefCommandQY:own")}));
    addContact(lab, QStringLiteral("labo@quai.test"));
    auto w = openSeed(seedFor(0, lab));
    QVERIFY(w);
    // The mail account is complete and the contact has an address, so the missing mail channel can
    // be explained by the lab being on the cloud and not by a lack of credentials.
    env->user->mail = QStringLiteral("paul@cabinet.test");
    env->user->mailMdp = QStringLiteral("secret");
    ModalCloser closer;
    DialogSeen seen;
    answerDialog(closer, &seen, [](SendFicheDialog* d) { d->reject(); });
    w->butValid();
    QCOMPARE(closer.unexpectedCount(), 0);
    QVERIFY(seen.cloud);
    QVERIFY(!seen.print);
    QVERIFY(!seen.mail);
    QVERIFY(seen.numberRow);
}

void TestSend::stateDispatch()
{
    // No lab is given and no answer is queued: in these states butValid must close the window
    // without the checks or the dialog.
    auto w = env->open(env->insert(CaseFixture::record(seedFor())));
    QVERIFY(w);
    QSignalSpy closing(w.get(), &fiche::ficheClose);
    // The state is set on the object alone, and each of the two calls must emit ficheClose once.
    for (int state : {3, 5}) {
        w->avancement = quint8(state);
        w->butValid();
    }
    QCOMPARE(closing.count(), 2);
}

// ---- Channels -------------------------------------------------------------------------------

void TestSend::printSend_data()
{
    // The detailed print has four pages against two for the simple one, which shows that the menu
    // choice reaches the printer.
    QTest::addColumn<bool>("detailed");
    QTest::addColumn<bool>("sendName");
    QTest::addColumn<int>("pages");
    QTest::newRow("simple") << false << true << 2;
    QTest::newRow("detailed, no name") << true << false << 4;
}

void TestSend::printSend()
{
    QFETCH(bool, detailed);
    QFETCH(bool, sendName);
    QFETCH(int, pages);
    const uint contact = addContact(0, QString());
    FicheSeed seed = seedFor(contact);
    // The slash cannot appear in a file name and would otherwise start a subfolder. The expected
    // file below begins with "Le_Févre".
    seed.nom = QStringLiteral("Le/Févre");
    auto w = openSeed(seed);
    QVERIFY(w);
    // The id is copied so that the later database reads do not depend on the window.
    const uint id = w->idFiche;
    QSignalSpy shown(w.get(), &fiche::FicheUIsetAvancement);
    QSignalSpy closing(w.get(), &fiche::ficheClose);
    OpenedFiles opened;
    ModalCloser closer;
    // The order matters: the print choice enables the validation button, so the click comes last.
    answerDialog(closer, nullptr, [detailed, sendName](SendFicheDialog* d) {
        d->ui.boxNom->setChecked(sendName);
        choosePrint(d, detailed);
        d->ui.butValid->click();
    });
    // Queued second because the confirmation follows the dialog; it is therefore entry 1 of the
    // windows seen below.
    closer.clickNext(QMessageBox::Ok); // "Vous êtes sur le point de valider la commande."
    w->butValid();
    QCOMPARE(closer.unexpectedCount(), 0);
    // value(1) gives an empty entry when the confirmation did not appear, so the comparison fails
    // cleanly instead of reading past the end of the list.
    QCOMPARE(closer.seen().value(1).title, QStringLiteral("Information :"));
    QCOMPARE(closer.seen().value(1).text, QStringLiteral("Vous êtes sur le point de valider la commande."));
    const QString file =
        fiche::Import_Export_PATH
        + QStringLiteral("/Le_Févre_Hélène_%1.pdf").arg(QDate::currentDate().toString(Tovik_Globals::DATE_FORMAT_DASH));
    // The size is 0 for a missing file as well as for an empty one, so a single check covers both.
    QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(file)});
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    QVERIFY(info.waitForFinished(60000));
    // The word boundary keeps an expected 2 from matching 20 pages. If pdfinfo is not installed,
    // the wait above already fails.
    QVERIFY(QString::fromUtf8(info.readAllStandardOutput())
                .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(pages))));
    QProcess text;
    // The dash makes pdftotext write to its standard output, where the test reads it.
    text.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    // With the name box unticked the first name must be absent from the printed text, although it
    // still appears in the file's name.
    QCOMPARE(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Hélène")), sendName);
    // The state is polled for up to 20 seconds, since it need not be written yet when butValid
    // returns. A printed order goes to state 4.
    QTRY_COMPARE_WITH_TIMEOUT(env->column(id, QStringLiteral("avancement")).toInt(), 4, 20000);
    QCOMPARE(shown.count(), 1);
    // The second argument of the signal is the new state shown by the interface, and it must agree
    // with the stored one.
    QCOMPARE(shown.first().at(1).toInt(), 4);
    QCOMPARE(closing.count(), 1);
}

void TestSend::printSendCancelled()
{
    const uint contact = addContact(0, QString());
    auto w = openSeed(seedFor(contact));
    QVERIFY(w);
    ModalCloser closer;
    answerDialog(closer, nullptr, [](SendFicheDialog* d) {
        choosePrint(d, false);
        d->ui.butValid->click();
    });
    // Cancels at the confirmation, after the dialog itself was accepted, which is the last point
    // at which the user can step back.
    closer.clickNext(QStringLiteral("Annuler"));
    QSignalSpy closing(w.get(), &fiche::ficheClose);
    w->butValid();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closing.count(), 0);
    // The export folder may be absent or present but empty; what counts is that no PDF was
    // written.
    QVERIFY(!QDir(fiche::Import_Export_PATH).exists() || QDir(fiche::Import_Export_PATH).isEmpty());
    QCOMPARE(env->column(w->idFiche, QStringLiteral("avancement")).toInt(), 0);
}

void TestSend::failingPrintStaysInPreparation()
{
    // The export folder cannot be created: a file holds its place.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    // A folder cannot be created below a regular file, so the export fails whatever the rights of
    // the account running the test.
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Replaces the path that init chose; the next init sets a new one.
    fiche::Import_Export_PATH = blocked + QStringLiteral("/Import_Export");
    const uint contact = addContact(0, QString());
    auto w = openSeed(seedFor(contact));
    QVERIFY(w);
    OpenedFiles opened;
    QSignalSpy closing(w.get(), &fiche::ficheClose);
    ModalCloser closer;
    answerDialog(closer, nullptr, [](SendFicheDialog* d) {
        choosePrint(d, false);
        d->ui.butValid->click();
    });
    closer.clickNext(QMessageBox::Ok);
    // Third answer, for the error message. The sequence is dialog, confirmation, error, hence the
    // handled count of 3.
    closer.acceptNext();
    w->butValid();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.handledCount(), 3);
    QCOMPARE(closer.last().title, QStringLiteral("Erreur"));
    QVERIFY(opened.urls.isEmpty());
    QCOMPARE(closing.count(), 0);
    // Leaves time for a late write, so that a state changed in the background would be caught here
    // instead of passing unseen.
    QTest::qWait(300);
    QCOMPARE(env->column(w->idFiche, QStringLiteral("avancement")).toInt(), 0);
}

void TestSend::refusedCloudSendShowsTheWindow_data()
{
    // Each row makes the cloud send fail at a different check, recognised by the title of the
    // message.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("title");
    QTest::newRow("user without cloud id") << "user"
                                           << "Attention";
    QTest::newRow("lab unknown to the cloud") << "lab"
                                              << "Erreur de connexion";
    QTest::newRow("lab's software older") << "version"
                                          << "Envoi Cloud impossible";
}

void TestSend::refusedCloudSendShowsTheWindow()
{
    QFETCH(QString, fault);
    QFETCH(QString, title);
    cloudSession();
    // With both tables emptied, the fixed id 4403 has preferences but no company row, which makes
    // it a lab unknown to the cloud.
    env->fx->clearCloud({QStringLiteral("societe"), QStringLiteral("societeData")});
    uint lab = 4403;
    if (fault == QLatin1String("version")) {
        // The old lab needs a real company row to carry its version, so its generated id replaces
        // 4403 in the preferences, the contact and the record.
        lab = env->fx->insertCloud(QStringLiteral("societe"),
                                   {{"login", "1oldlab"}, {"nom", "Labo Ancien"}, {"type", "1"}, {"version", 0.9}});
        QVERIFY(lab);
    }
    QVERIFY(env->fx->execCloud(QStringLiteral("REPLACE INTO societeData (idSociete, preferences) VALUES (?, ?)"),
                               {lab, QString()}));
    addContact(lab, QString());
    // The lab is unknown to the cloud in this row too, yet the expected title is "Attention": the
    // user's own cloud id is checked before the lab.
    if (fault == QLatin1String("user"))
        env->user->idCloud = 0;
    FicheSeed seed = seedFor(0, lab);
    // The record's version is above the 0.9 of the old lab, which makes the lab's software too old
    // to receive it.
    seed.version = 1.201f;
    auto w = openSeed(seed);
    QVERIFY(w);
    // Checked before sending as well, so that the same check afterwards says something about the
    // refusal.
    QVERIFY(w->isVisible());
    QSignalSpy active(w.get(), &fiche::setUiActive);
    QSignalSpy closing(w.get(), &fiche::ficheClose);
    ModalCloser closer;
    answerDialog(closer, nullptr, [](SendFicheDialog* d) {
        d->ui.butCloudCommande->click();
        d->ui.butValid->click();
    });
    closer.acceptNext();
    w->butValid();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.last().title, title);
    if (fault == QLatin1String("version"))
        QVERIFY(closer.last().text.contains(QStringLiteral("version (0.9)")));
    // After the refusal the window must be back, enabled and still open, so that the user can
    // choose another channel or correct the order.
    QVERIFY(w->isVisible());
    QVERIFY(w->isEnabled());
    QVERIFY(active.count() >= 1);
    QCOMPARE(closing.count(), 0);
    QCOMPARE(env->column(w->idFiche, QStringLiteral("avancement")).toInt(), 0);
}

void TestSend::cloudSend()
{
    cloudSession();
    if (qEnvironmentVariableIsEmpty("CHROMALYNE_TEST_STORE_HOST"))
        QSKIP("the test object store is not running");
    // The object store of the test environment (only its keys: the other settings stay).
    const QString storeHost =
        envText("CHROMALYNE_TEST_STORE_HOST") + QLatin1Char(':') + envText("CHROMALYNE_TEST_STORE_HTTPS_PORT");
    DbFixture::setSetting(QLatin1String(StorageSettings::HOST), storeHost);
    DbFixture::setSetting(QLatin1String(StorageSettings::SERVICE_ACCOUNT), envText("CHROMALYNE_TEST_STORE_ACCESS_ID"));
    DbFixture::setSetting(QLatin1String(StorageSettings::KEY_FILE), envText("CHROMALYNE_TEST_STORE_KEY"));
    DbFixture::setSetting(QLatin1String(StorageSettings::KEY_PASSPHRASE), envText("CHROMALYNE_TEST_STORE_PASSPHRASE"));
    DbFixture::setSetting(QLatin1String(StorageSettings::CA_CERTIFICATES), envText("CHROMALYNE_TEST_CA_CERT"));
    DbFixture::setSetting(QLatin1String(StorageSettings::TRANSFER_TIMEOUT_MS), 60000);

    // With the tables emptied, the searches by local record id further down can find no order from
    // an earlier run.
    env->fx->clearCloud({QStringLiteral("fiche"), QStringLiteral("commandes"), QStringLiteral("societe"),
                         QStringLiteral("societeData")});
    const uint practice = env->fx->insertCloud(
        QStringLiteral("societe"), {{"login", DbFixture::cloudLogin()}, {"nom", "Cabinet du Parc"}, {"type", "0"}});
    // Version 1.5 is above the record's 1.201, so this lab passes the check that refuses version
    // 0.9.
    const uint lab = env->fx->insertCloud(
        QStringLiteral("societe"),
        {{"login", DbFixture::labLogin()}, {"nom", "Laboratoire Étoile"}, {"type", "1"}, {"version", 1.5}});
    QVERIFY2(practice && lab, qPrintable(env->fx->lastError()));
    QVERIFY(env->fx->execCloud(QStringLiteral("REPLACE INTO societeData (idSociete, preferences) VALUES (?, ?)"),
                               {lab, QString()}));
    addContact(lab, QString());
    // The practice's cloud id is known only after its row is inserted, so the sender's identity is
    // completed here, before the record is opened.
    env->company->idCloud = practice;
    env->company->login = DbFixture::cloudLogin();
    // An easily recognised value, looked for again as idCloudUser1 in the cloud's copy of the
    // order.
    env->user->idCloud = 501;
    env->sql->updateVersion(1.201f);
    FicheSeed seed = seedFor(0, lab);
    seed.version = 1.201f;
    auto w = openSeed(seed);
    QVERIFY(w);
    const uint id = w->idFiche;
    QSignalSpy closing(w.get(), &fiche::ficheClose);
    ModalCloser closer;
    // The comment is typed after the cloud is chosen, because that click empties the text. One
    // answer is queued: unlike the print, the cloud send asks for no confirmation.
    answerDialog(closer, nullptr, [](SendFicheDialog* d) {
        d->ui.butCloudCommande->click();
        d->ui.textMail->setPlainText(QStringLiteral("Bord incisif à vérifier"));
        d->ui.butValid->click();
    });
    w->butValid();
    QCOMPARE(closer.unexpectedCount(), 0);
    // The window closes as soon as the job is launched, without waiting for the transfer.
    QCOMPARE(closing.count(), 1);
    QCOMPARE(w->shadeComment, QStringLiteral("Bord incisif à vérifier"));
    // The job runs on the pool; the local row moves to 1 once the cloud holds the order.
    QTRY_COMPARE_WITH_TIMEOUT(env->column(id, QStringLiteral("avancement")).toInt(), 1, 120000);
    // The cloud row is found by the local record id and the lab, and its own id must then be the
    // one stored in the local record.
    const uint cloudId = env->fx
                             ->scalarCloud(QStringLiteral("SELECT idFicheCloud FROM fiche WHERE idFiche = ? "
                                                          "AND idCloudSociete2 = ?"),
                                           {id, lab})
                             .toUInt();
    QVERIFY(cloudId != 0);
    QCOMPARE(env->column(id, QStringLiteral("idCloudFiche")).toUInt(), cloudId);
    QCOMPARE(env->fx->scalarCloud(QStringLiteral("SELECT idCloudUser1 FROM fiche WHERE idFicheCloud = ?"), {cloudId})
                 .toUInt(),
             501u);
    // The order must also have its entry in commandes, in state 1 like the local record.
    QCOMPARE(
        env->fx->scalarCloud(QStringLiteral("SELECT etat FROM commandes WHERE idCloudFiche = ?"), {cloudId}).toInt(),
        1);
    const QString bucket = envText("CHROMALYNE_TEST_STORE_DATA") + QLatin1Char('/') + Tovik_Globals::ENVIRONMENT_NAME;
    // Checks six objects directly in the store's data folder. They are named after the cloud id,
    // so order 77 gives 77_pd, 77_cd and 77_ct1 to 77_ct4.
    for (const char* suffix : {"_pd", "_cd", "_ct1", "_ct2", "_ct3", "_ct4"})
        QVERIFY2(QFileInfo::exists(bucket + QLatin1Char('/') + QString::number(cloudId) + QLatin1String(suffix)),
                 suffix);
}

void TestSend::mailSend()
{
    const QString maildir = envText("CHROMALYNE_TEST_SMTP_MAILDIR");
    if (maildir.isEmpty() || envText("CHROMALYNE_TEST_SMTP_PORT_TLS").isEmpty())
        QSKIP("the test SMTP server is not running");
    DbFixture::setSetting(QStringLiteral("SMTP/portTls"), envText("CHROMALYNE_TEST_SMTP_PORT_TLS").toInt());
    DbFixture::setSetting(QStringLiteral("SMTP/caCertificates"), envText("CHROMALYNE_TEST_CA_CERT"));
    // The time in milliseconds makes the address new for each run, so mails left in the folder by
    // earlier runs cannot match.
    const QString recipient = QStringLiteral("labo-%1@quai.test").arg(QDateTime::currentMSecsSinceEpoch());
    const uint contact = addContact(0, recipient);
    auto w = openSeed(seedFor(contact));
    QVERIFY(w);
    env->user->mail = envText("CHROMALYNE_TEST_SMTP_USER");
    env->user->mailMdp = envText("CHROMALYNE_TEST_SMTP_PASSWORD");
    env->user->mailServer = QStringLiteral("127.0.0.1");
    env->user->mailType = 1;
    env->user->nom = QStringLiteral("Martin");
    env->user->prenom = QStringLiteral("Paul");
    MailPdfSource source;
    // The type is stated so that the PDF is in the buffer when the emit returns, whatever the
    // default would choose.
    QObject::connect(w.get(), &fiche::askPrintForMail, &source, &MailPdfSource::fill, Qt::DirectConnection);
    const uint id = w->idFiche;
    ModalCloser closer;
    answerDialog(closer, nullptr, [](SendFicheDialog* d) {
        d->ui.butMailCommande->click();
        // Typed after the click on mail, which empties the text.
        d->ui.textMail->setPlainText(QStringLiteral("Merci pour ce travail."));
        d->ui.butValid->click();
    });
    w->butValid();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(source.calls, 1);
    QVERIFY(source.lastName && source.lastPhotos);
    // The mail leaves in the background, so the state is polled for up to 60 seconds before the
    // folder is searched. A mailed order ends in state 4, like a printed one.
    QTRY_COMPARE_WITH_TIMEOUT(env->column(id, QStringLiteral("avancement")).toInt(), 4, 60000);

    // The test server keeps each mail as <name>.eml with its envelope in <name>.json.
    QString found;
    const QDir box(maildir);
    for (const QString& f : box.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        // The envelope gives the real recipient. chopped(5) removes ".json", so a1.json leads to
        // a1.eml.
        QFile meta(box.filePath(f));
        if (meta.open(QIODevice::ReadOnly)
            && QJsonDocument::fromJson(meta.readAll()).object().value("rcpt_tos").toArray().contains(recipient))
            found = box.filePath(f.chopped(5) + QStringLiteral(".eml"));
    }
    QVERIFY2(!found.isEmpty(), "no mail for the lab");
    const QJsonObject mail = MailReader::parseFile(found);
    // The subject joins the practice, the user's last and first names, and the date of sending.
    QCOMPARE(mail.value("subject").toString(), QStringLiteral("Commande CHROMALYNE - Cabinet du Parc - Martin Paul - ")
                                                   + QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")));
    bool pdf = false;
    int photos = 0;
    bool body = false;
    for (const QJsonValue& part : mail.value("parts").toArray()) {
        const QJsonObject p = part.toObject();
        // Lower case makes the test on the extension independent of how the attachment was named.
        const QString name = p.value("filename").toString().toLower();
        // The decoded attachment is compared with the source's bytes, so a damaged or different
        // PDF leaves the flag false. The message text is searched in parts that are neither a PDF
        // nor a JPEG.
        if (name.endsWith(QLatin1String(".pdf")))
            pdf = QByteArray::fromBase64(p.value("data").toString().toLatin1()) == source.pdf;
        else if (name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".jpeg")))
            ++photos;
        else if (p.value("text").toString().contains(QStringLiteral("Merci pour ce travail.")))
            body = true;
    }
    QVERIFY(pdf);
    // The photo box was left ticked, so the record's four photos must be attached.
    QCOMPARE(photos, 4);
    QVERIFY(body);
}

void TestSend::mailRefusedWithoutPdf()
{
    const uint contact = addContact(0, QStringLiteral("labo@quai.test"));
    auto w = openSeed(seedFor(contact));
    QVERIFY(w);
    // The account is filled in so that the mail button can be chosen and the failure comes from
    // the PDF.
    env->user->mail = QStringLiteral("paul@cabinet.test");
    env->user->mailMdp = QStringLiteral("secret");
    MailPdfSource source;
    // The slot still answers, but leaves the buffer empty, which must be taken as a failed print.
    source.pdf.clear();
    QObject::connect(w.get(), &fiche::askPrintForMail, &source, &MailPdfSource::fill, Qt::DirectConnection);
    QSignalSpy closing(w.get(), &fiche::ficheClose);
    ModalCloser closer;
    answerDialog(closer, nullptr, [](SendFicheDialog* d) {
        d->ui.butMailCommande->click();
        d->ui.butValid->click();
    });
    // Second answer, for the error shown after the dialog. The window then stays open and the
    // record in state 0, so the order can be sent again.
    closer.acceptNext();
    w->butValid();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.last().title, QStringLiteral("Erreur"));
    QCOMPARE(closing.count(), 0);
    QCOMPARE(env->column(w->idFiche, QStringLiteral("avancement")).toInt(), 0);
}

// Creates the application object that the widgets need and runs the tests. The moc file follows
// because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TestSend)
#include "tst_send.moc"
