// The user page: user buttons, login and logout, adding users, the head bar's buttons.
#include "modalcloser.h"
#include "windowworld.h"

#include <fiche.h>
#include <flowlayout.h>
#include <qdialogadduser.h>
#include <societe.h>
#include <userbutton.h>
#include <utilisateur.h>

#include <QComboBox>
#include <QCommandLinkButton>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

// Drives a Hueward window inside the test's own process, by clicking its buttons or calling its
// slots, and checks the widgets, the window's state and the rows in the local and cloud databases.
// A test that needs the window calls WindowWorld::open() with the users to seed, and cleanup()
// releases it afterwards. Modal boxes block the call that opens them, so a ModalCloser is told
// beforehand how to answer, and its counts then show which boxes came. The add-user dialog is also
// tested alone, without a window.
class TestUserPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbFixture> m_fx;
    // Built from *m_fx and declared after it, so it is destroyed first.
    std::unique_ptr<WindowWorld> m_world;

    // Looked up at each call instead of being kept, since the window is there only between open()
    // and cleanup().
    Hueward* w() const { return m_world->window; }

    // Follows the order of the layout, which is the order on screen that the tests compare. Items
    // that are not user buttons, such as spacers without a widget, are skipped because
    // qobject_cast gives null for them.
    QList<userButton*> buttons() const
    {
        QList<userButton*> out;
        for (int i = 0; i < w()->userListLayout->count(); ++i)
            if (auto* b = qobject_cast<userButton*>(w()->userListLayout->itemAt(i)->widget()))
                out << b;
        return out;
    }

    // Builds the answer to an add-user dialog that opens later. The capture by value keeps copies
    // of the three strings, as the caller's temporaries are gone by then. Any other box is left
    // untouched and reported with false.
    static ModalCloser::Handler fillAddUser(const QString& nom, const QString& prenom, const QString& title)
    {
        return [=](QWidget* box) {
            auto* d = qobject_cast<qDialogAddUser*>(box);
            if (!d)
                return false;
            d->editNom->setText(nom);
            d->editPrenom->setText(prenom);
            d->comboTitre->setCurrentText(title);
            d->butOk->click();
            return true;
        };
    }

    // Makes n distinct users without a title: users(2) gives Nom0 Prenom0 and Nom1 Prenom1.
    static QList<QStringList> users(int n)
    {
        QList<QStringList> out;
        for (int i = 0; i < n; ++i)
            out << QStringList{QStringLiteral("Nom%1").arg(i), QStringLiteral("Prenom%1").arg(i), QString()};
        return out;
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<DbFixture>();
        QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
        DB_REQUIRE_CLOUD(*m_fx);
        m_world = std::make_unique<WindowWorld>(*m_fx);
    }

    // QtTest calls this after each test and each data row, failed ones included, so the next
    // open() does not meet an old window.
    void cleanup() { m_world->release(); }

    void userButtons()
    {
        QVERIFY2(m_world->open(false, {{"Durand", "Anne", ""}, {"Martin", "Paul", "Dr."}, {"Petit", "Léa", "Pr."}}),
                 qPrintable(m_world->why()));
        QVERIFY(w()->ui->UserWidget->isVisible());
        QVERIFY(!w()->ui->principalWidget->isVisible());
        QCOMPARE(w()->ui->label_societe_name->text(), QString("Cabinet Lumière"));
        const QList<userButton*> list = buttons();
        QStringList texts, descriptions;
        // The title comes before the last name on the button, and a user without one shows the
        // name alone. The first name is the description, with a leading space.
        for (userButton* b : list) {
            texts << b->text();
            descriptions << b->description();
            QCOMPARE(b->height(), 100);
        }
        // Oldest first.
        QCOMPARE(texts, (QStringList{"Durand", "Dr. Martin", "Pr. Petit"}));
        QCOMPARE(descriptions, (QStringList{" Anne", " Paul", " Léa"}));
        // -1 means that nobody is logged in; logging out has to bring this value back.
        QCOMPARE(w()->user->idUtilisateur, -1);
    }

    // A user not yet on the cloud is registered at login and reaches the main page; without
    // the cloud the page stays with the connection error.
    void login_data()
    {
        QTest::addColumn<bool>("cloudUp");
        QTest::newRow("cloud up") << true;
        QTest::newRow("cloud down") << false;
    }

    void login()
    {
        QFETCH(bool, cloudUp);
        QVERIFY2(m_world->open(true, {{"Martin", "Paul", "Dr."}}), qPrintable(m_world->why()));
        // These are static and shared with the tests that follow, so they are saved here and put
        // back after the click.
        const QString host = SQL_tools::dbCloudIp;
        const int port = SQL_tools::dbPort;
        if (!cloudUp) {
            // Nothing listens on a free loopback port, so the connection to the cloud fails
            // without touching the real server.
            SQL_tools::dbCloudIp = QStringLiteral("127.0.0.1");
            SQL_tools::dbPort = StartupWorld::freePort();
        }
        // With the cloud up no answer is prepared, so a box that comes anyway counts as
        // unexpected.
        ModalCloser closer;
        if (!cloudUp)
            closer.acceptNext();
        // Taken before the click, so that the registration shows as exactly one row more.
        const uint before = m_fx->scalarCloud("SELECT COUNT(*) FROM utilisateur").toUInt();
        // click() returns only when the login is over, its error box included. The cloud address
        // can therefore be restored right after it, and before the checks, since a failing one
        // would leave the function at once.
        buttons().value(0)->click();
        SQL_tools::dbCloudIp = host;
        SQL_tools::dbPort = port;
        QCOMPARE(closer.unexpectedCount(), 0);
        if (cloudUp) {
            QCOMPARE(closer.handledCount(), 0);
            // The id given by the cloud; 0 means not registered there, as the other branch
            // expects.
            QVERIFY(w()->user->idCloud != 0);
            QCOMPARE(m_fx->scalarCloud("SELECT COUNT(*) FROM utilisateur").toUInt(), before + 1);
            QCOMPARE(m_fx->scalarCloud("SELECT nom FROM utilisateur WHERE idUtilisateurCloud = ?", {w()->user->idCloud})
                         .toString(),
                     QString("Martin"));
            QVERIFY(w()->ui->principalWidget->isVisible());
            QVERIFY(!w()->ui->UserWidget->isVisible());
            QCOMPARE(w()->ui->LabelUserName->text(), QString("Dr. Martin Paul"));
            QCOMPARE(w()->ui->fichewidget->currentIndex(), 0);
        } else {
            QCOMPARE(closer.handledCount(), 1);
            QCOMPARE(closer.last().title, QString("Erreur de connexion"));
            QCOMPARE(closer.last().text, QString("Connexion au service cloud impossible. Veuillez vérifier le bon "
                                                 "fonctionnement de votre connexion internet."));
            QCOMPARE(w()->user->idCloud, 0u);
            QVERIFY(w()->ui->UserWidget->isVisible());
            QVERIFY(!w()->ui->principalWidget->isVisible());
        }
    }

    void loginOfUnknownUserDoesNothing()
    {
        QVERIFY(m_world->open(false, {{"Martin", "Paul", "Dr."}}));
        ModalCloser closer;
        // Only one user is seeded and no button carries this id, so the slot is called directly.
        w()->get_id_from_userbutton(987654);
        QCOMPARE(closer.handledCount(), 0);
        QVERIFY(w()->ui->UserWidget->isVisible());
    }

    // Up to ten users: with nine the dialog adds the tenth, with ten the limit box comes.
    void userLimit()
    {
        QVERIFY(m_world->open(false, users(9)));
        ModalCloser closer;
        // Prepared before addUser(), which does not return until the dialog is closed.
        closer.handleNext(fillAddUser(QStringLiteral("Z"), QStringLiteral("Zoé"), QStringLiteral("Ms.")));
        w()->addUser();
        QCOMPARE(closer.handledCount(), 1);
        QCOMPARE(closer.unexpectedCount(), 0);
        QCOMPARE(m_fx->scalarLocal("SELECT COUNT(*) FROM utilisateur").toInt(), 10);
        // The title is kept in the telephone column, so "Ms." is what has to be found there.
        QCOMPARE(m_fx->scalarLocal("SELECT telephone FROM utilisateur WHERE nom = 'Z'").toString(), QString("Ms."));
        // The list follows the new user without the window being reopened, and the new button
        // comes last.
        QCOMPARE(buttons().size(), 10);
        QCOMPARE(buttons().last()->text(), QString("Ms. Z"));

        closer.acceptNext();
        w()->ui->butAddUser->click();
        // The count goes on from the first dialog: one add-user dialog plus one limit box. The
        // class name then proves that the second was a message box and not the dialog again.
        QCOMPARE(closer.handledCount(), 2);
        QCOMPARE(closer.last().className, QString("qmessageboxx"));
        QCOMPARE(closer.last().title, QString("Information"));
        QCOMPARE(closer.last().text, QString("Le nombre maximum d'utilisateurs autorisé est atteint."));
        QCOMPARE(m_fx->scalarLocal("SELECT COUNT(*) FROM utilisateur").toInt(), 10);
    }

    // The dialog is never shown or executed; setting its fields and clicking its button is enough
    // to run the validation.
    void addUserDialog()
    {
        qDialogAddUser d;
        QCOMPARE(d.windowTitle(), QString("Nouvel utilisateur"));
        QStringList titles;
        for (int i = 0; i < d.comboTitre->count(); ++i)
            titles << d.comboTitre->itemText(i);
        // The empty first entry is the default, so a user can be added without a title.
        QCOMPARE(titles, (QStringList{"", "Dr.", "Pr.", "Mr.", "Mrs.", "Ms."}));
        QCOMPARE(d.comboTitre->currentIndex(), 0);
        QCOMPARE(d.editNom->maxLength(), 50);
        QCOMPARE(d.editPrenom->maxLength(), 50);

        ModalCloser closer;
        closer.acceptNext();
        d.editNom->setText(QStringLiteral("Martin"));
        d.butOk->click(); // no first name
        QCOMPARE(closer.handledCount(), 1);
        QCOMPARE(closer.last().title, QString("Erreur de saisie"));
        QCOMPARE(closer.last().text, QString("Nom et prénom sont des champs obligatoires"));
        // Rejected is also the result a new QDialog starts with, so this shows that the refused
        // input did not accept the dialog.
        QCOMPARE(d.result(), int(QDialog::Rejected));

        d.editNom->setText(QStringLiteral("M")); // one character passes
        d.editPrenom->setText(QStringLiteral("Paul"));
        d.comboTitre->setCurrentIndex(1);
        d.butOk->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Filled with "x" so that the empty strings expected in the last two entries prove that
        // getvalues() wrote them. The function is handed no length, so the array needs all five
        // entries.
        QString values[5] = {"x", "x", "x", "x", "x"};
        d.getvalues(values);
        QCOMPARE(values[0], QString("M"));
        QCOMPARE(values[1], QString("Paul"));
        QCOMPARE(values[2], QString("Dr."));
        QCOMPARE(values[3], QString());
        QCOMPARE(values[4], QString());
        // Still the one box of the refused input: the valid one raised none.
        QCOMPARE(closer.handledCount(), 1);
    }

    void logoutDeletesOpenWindows()
    {
        QVERIFY(m_world->open(true, {{"Martin", "Paul", "Dr."}}));
        ModalCloser closer;
        buttons().value(0)->click();
        QVERIFY(w()->ui->principalWidget->isVisible());
        // A QPointer turns null when its object is deleted, which a plain pointer could not show.
        QList<QPointer<fiche>> windows;
        for (uint id = 1; id <= 4; ++id) {
            fiche* f = w()->createNewFiche();
            // The windows are entered in openedFiches by hand, under the made-up ids 1 to 4, so
            // that the logout finds them.
            w()->openedFiches.insert(id, f);
            windows << f;
        }
        w()->ui->but_principal_quit->click();
        QCOMPARE(closer.handledCount(), 0);
        // Checked straight after the click, without waiting: the windows must be gone by the time
        // the logout returns.
        for (const QPointer<fiche>& f : windows)
            QVERIFY(f.isNull());
        QVERIFY(w()->openedFiches.isEmpty());
        QCOMPARE(w()->user->idUtilisateur, -1);
        QVERIFY(w()->ui->UserWidget->isVisible());
        QVERIFY(!w()->ui->principalWidget->isVisible());
        QCOMPARE(w()->ficheCoursLayout->count(), 0);
        QVERIFY(!w()->ui->qpbCompareFiles->isEnabled());
        // Coming back to the user page must not add the same user's button a second time.
        QCOMPARE(buttons().size(), 1);
    }

    // The settings dialog does not open while a transfer runs or the overlay shows.
    void settingsButtonRefused_data()
    {
        QTest::addColumn<bool>("transfer");
        QTest::newRow("transfer running") << true;
        QTest::newRow("overlay shown") << false;
    }

    // Puts the window in one of the two busy states, asks for the settings and expects no dialog.
    // The id 33 is arbitrary, but the start and the end of the transfer must use the same one.
    void settingsButtonRefused()
    {
        QFETCH(bool, transfer);
        QVERIFY(m_world->open(false, {{"Martin", "Paul", "Dr."}}));
        ModalCloser closer;
        if (transfer)
            w()->ficheLoadingStart(33);
        else
            w()->loadingStart();
        // Calling the slot itself shows that the refusal comes from its own check and not from a
        // disabled or covered button.
        w()->on_parametreBut_released();
        QCOMPARE(closer.handledCount(), 0);
        // Both states are ended in both rows, whichever was begun. In the overlay row transfer 33
        // never started, and ending it must still leave the list empty.
        w()->ficheLoadingFinished(33, 0, 2);
        w()->loadingStop();
        QVERIFY(w()->downloadList.isEmpty());
    }
};

// The window lives in this process, so a full GUI application is needed, unlike in the start-up
// tests.
QTEST_MAIN(TestUserPage)
#include "tst_userpage.moc"
