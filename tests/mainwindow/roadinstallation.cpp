// One installation of the whole program (the main window as the entry point builds it, over
// the HOME it was started with, with its own database server), driven by the road test
// through the windows a user would use. It reads one command a line on standard input
// (fields separated by tabs) and answers each with one line "@road <JSON>" on standard
// output, once what the command set going has finished. Every answer carries the boxes that
// appeared meanwhile and the command's duration in milliseconds ("ms").
//
//   start <company> <login> <password> <surname> <first name> <title>
//                              first start: "Nouvelle société", the address page skipped,
//                              the first user added; answers once the user page shows, with
//                              the message panel's notices
//   login <button text>        a click on the user's button
//   import                     "Importer prise de teinte", the device tile, "Importer tout"
//   tiles                      what the case list shows
//   open <idFiche> [<button>]  a click on the case's tile; <button> answers the incoming-order box
//   prepare <idFiche> <guide action> <first name> <surname> <reference tooth> <production tooth>
//           <sex index> <age>  shade guide, nine zones, patient, teeth, fixed order form; answers
//                              the shade names the nine-zone map writes
//   alerts <mail address>      settings, company tab: the address and "mail alert" needed
//   favourite <lab cloud id>   the laboratory among the user's favourites, as the lab
//                              directory's "add" stores it
//   lab <idFiche> <lab name>   the lab button, then the lab in the favourites
//   send <idFiche> [Oui]       "ENVOYER" by the cloud; "Oui" answers the box of recommended fields
//   refresh                    the refresh button
//   ship <idFiche>             "TERMINER" with today's date
//   archive <idFiche>          "ARCHIVER"
//   archives                   the "Archives" tab: its tree, one "person/month/file" a line
//   compare <id> <id> <patient> <pdf>   both tiles' "Comparer", the comparator, its report
//   quit
#include "casefixture.h"
#include "hueward.h"
#include "hueward_form.h"
#include "modalcloser.h"

#include <comparatordialog.h>
#include <comparatorform.h>
#include <conjointe.h>
#include <conjointe_form.h>
#include <credentialstore.h>
#include <fiche.h>
#include <fiche_form.h>
#include <fichebutton.h>
#include <flowlayout.h>
#include <image.h>
#include <messenger.h>
#include <noticeboxes.h>
#include <privatefiles.h>
#include <scrolltext.h>
#include <senddialog.h>
#include <shippingdatedialog.h>
#include <societe.h>
#include <sql_tools.h>
#include <toothselectionwidget.h>
#include <utilisateur.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <iostream>
#include <unistd.h>

namespace {

// Clicks the first button of `box` (or of its children) whose text, marks removed, is `text`.
bool clickText(QWidget* box, const QString& text)
{
    // Disabled buttons are passed over even when their text matches, and the search goes on; false
    // tells the caller that nothing was clicked.
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
        if (ModalCloser::withoutMarks(b->text()) == text && b->isEnabled()) {
            b->click();
            return true;
        }
    }
    return false;
}

// Types as a user does, so that input masks and validators see every key.
void type(QLineEdit* edit, const QString& text)
{
    // The old content is selected so that the first key replaces it. An empty text sends no key
    // and leaves the old content in place.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Takes the value after the first "color:" that is closed by a semicolon: "color: black; border:
// 0;" gives "black". The pattern has no word boundary, so the end of "background-color:" matches
// as well if it comes first. A style sheet without a match gives an empty string.
QString colourOf(const QWidget* w)
{
    static const QRegularExpression re(QStringLiteral("color:\\s*([^;]+);"));
    const QRegularExpressionMatch m = re.match(w->styleSheet());
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// Stands in for the browser and the document viewer. compare() counts the entries to learn when
// the program has opened its report.
class UrlCatcher : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls << url.toString(); }

public:
    QStringList urls;
};

// Turns lines on standard input into user actions. readInput() cuts the lines, run() picks the
// command and completes its answer, and reply() writes it. A command that expects boxes queues
// their answers first, then clicks, then waits with the event loop running, since the click may
// show a box before it returns. start has to come first, because the other commands except quit
// work on the window it creates.
class Installation : public QObject
{
    Q_OBJECT
public:
    Installation()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
        m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_stdin, &QSocketNotifier::activated, this, &Installation::readInput);
    }

private slots:
    void readInput()
    {
        // The descriptor is read directly: a buffered stream could swallow several lines at once,
        // and the notifier would not announce those already taken from the pipe.
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero is the end of the input and a negative count an error; both quit as the command
        // would. At its end the input stays readable, so the notifier would fire without pause if
        // left on.
        if (n <= 0) {
            m_stdin->setEnabled(false);
            finish();
            return;
        }
        // A read may end inside a line or bring several. If it brings "tiles", a newline and
        // "ref", the command tiles runs and "ref" stays in the buffer until its own newline comes.
        m_input.append(buffer, int(n));
        m_stdin->setEnabled(false); // one command at a time, nested event loops included
        int eol;
        while ((eol = m_input.indexOf('\n')) >= 0) {
            // Decoded once the line is complete, so a character of several bytes split between two
            // reads stays intact.
            const QString line = QString::fromUtf8(m_input.left(eol));
            m_input.remove(0, eol + 1);
            run(line.split(QLatin1Char('\t')));
        }
        m_stdin->setEnabled(true);
    }

private:
    void run(const QStringList& c)
    {
        // A missing field is an empty string through value() and becomes 0 as a number. For
        // favourite, a negative user id is raised to 0 first, as the cast would turn -1 into
        // 4294967295.
        const QString cmd = c.value(0);
        // Marks where this command's boxes begin in the closer's list; boxesSince() reports from
        // there on.
        m_firstBox = m_closer.handledCount();
        QElapsedTimer clock;
        clock.start();
        QJsonObject r;
        // start and quit are tested before the window: the first because it creates it, the second
        // because it must also end an installation that was not started.
        if (cmd == QLatin1String("start"))
            r = start(c);
        else if (cmd == QLatin1String("quit"))
            return finish();
        else if (!m_window)
            r = failure(QStringLiteral("start first"));
        else if (cmd == QLatin1String("login"))
            r = login(c.value(1));
        else if (cmd == QLatin1String("import"))
            r = import();
        else if (cmd == QLatin1String("tiles"))
            r = ok();
        else if (cmd == QLatin1String("open"))
            r = open(c.value(1).toUInt(), c.value(2));
        else if (cmd == QLatin1String("prepare"))
            r = prepare(c);
        else if (cmd == QLatin1String("alerts"))
            r = alerts(c.value(1));
        else if (cmd == QLatin1String("favourite"))
            r = m_window->sqlTools->addContactCloud(uint(qMax(0, m_window->user->idUtilisateur)), c.value(1).toUInt())
                    ? ok()
                    : failure(QStringLiteral("favourite not stored"));
        else if (cmd == QLatin1String("lab"))
            r = chooseLab(c.value(1).toUInt(), c.value(2));
        else if (cmd == QLatin1String("send"))
            r = send(c.value(1).toUInt(), c.value(2));
        else if (cmd == QLatin1String("refresh"))
            r = refresh();
        else if (cmd == QLatin1String("ship"))
            r = progress(c.value(1).toUInt(), true);
        else if (cmd == QLatin1String("archive"))
            r = progress(c.value(1).toUInt(), false);
        else if (cmd == QLatin1String("archives"))
            r = archives();
        else if (cmd == QLatin1String("compare"))
            r = compare(c.value(1).toUInt(), c.value(2).toUInt(), c.value(3), c.value(4));
        else
            r = failure(QStringLiteral("unknown command ") + cmd);
        // Taken when the command has finished, its waits included, and before the boxes and tiles
        // are collected.
        r[QStringLiteral("ms")] = double(clock.elapsed());
        r[QStringLiteral("boxes")] = boxesSince(m_firstBox);
        if (m_window)
            r[QStringLiteral("tiles")] = tiles();
        reply(r);
    }

    static void reply(const QJsonObject& o)
    {
        // Compact JSON has no line break, as those inside strings are escaped, so the answer stays
        // one line; the prefix tells it from other output. endl flushes, without which the text
        // could stay in the buffer while the test waits for it.
        std::cout << "@road " << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString() << std::endl;
    }

    static QJsonObject ok() { return QJsonObject{{"ok", true}}; }
    static QJsonObject failure(const QString& why) { return QJsonObject{{"ok", false}, {"error", why}}; }

    QJsonArray boxesSince(int first) const
    {
        QJsonArray a;
        const QList<ModalCloser::Seen> seen = m_closer.seen();
        for (int i = first; i < seen.size(); ++i) {
            const ModalCloser::Seen& s = seen[i];
            a.append(QJsonObject{{"class", s.className},
                                 {"title", s.title},
                                 {"text", s.text},
                                 {"answered", s.answered},
                                 {"unexpected", s.unexpected}});
        }
        return a;
    }

    QList<FicheButton*> tileButtons() const
    {
        QList<FicheButton*> out;
        for (int i = 0; i < m_window->ficheCoursLayout->count(); ++i)
            if (auto* b = qobject_cast<FicheButton*>(m_window->ficheCoursLayout->itemAt(i)->widget()))
                out << b;
        return out;
    }

    FicheButton* tile(uint idFiche) const
    {
        for (FicheButton* b : tileButtons())
            if (b->getFicheId() == idFiche)
                return b;
        return nullptr;
    }

    QJsonArray tiles() const
    {
        QJsonArray a;
        for (FicheButton* b : tileButtons())
            a.append(QJsonObject{{"idFiche", double(b->getFicheId())},
                                 {"title", b->titleLabel()->text()},
                                 {"description", b->descriptionLabel()->text()},
                                 {"colour", colourOf(b)},
                                 {"compare", b->compareBox()->isEnabled()}});
        return a;
    }

    // The window is idle: enabled, no progress overlay, no transfer running.
    bool idle() const
    {
        // Four signs at once, since work may show in one of them and not in the others, such as a
        // transfer running with no overlay.
        return m_window->isEnabled() && !m_window->isLoading && !m_window->loadingBar->isVisible()
               && m_window->downloadList.isEmpty();
    }

    // qWaitFor() runs the event loop between tests, so the program goes on working. It tests first
    // and returns at once if the window is already idle: the caller must have started the work
    // before.
    bool waitIdle(int timeoutMs = 120000)
    {
        return QTest::qWaitFor([this] { return idle(); }, timeoutMs);
    }

    QJsonObject ficheState(fiche* f) const
    {
        // Ids go out as double, which holds every 32-bit unsigned number exactly. The button's
        // text is empty when the button is not visible. idDent packs both teeth in one number:
        // production 21 and reference 11 give 21 * 100 + 11 = 2111.
        QJsonObject o{{"idFiche", double(f->idFiche)},
                      {"idCloudFiche", double(f->idCloudFiche)},
                      {"avancement", int(f->avancement)},
                      {"butVal", f->ui->butVal->isVisible() ? f->ui->butVal->text() : QString()},
                      {"lab", f->ui->butCollaborateur->text()},
                      {"patient", f->ui->butPatient->text()},
                      {"guide", f->ui->gbTeintier->title()},
                      {"nbZones", int(f->nbZones)},
                      {"nineZones", f->ui->but9zones->isChecked()},
                      {"idDent", int(f->dentProduction) * 100 + int(f->dentReference)},
                      {"sex", f->ui->comboSexe->currentText()},
                      {"age", f->ui->comboAge->text()},
                      {"visible", f->isVisible()}};
        if (f->conjointeForm())
            o[QStringLiteral("fixedFormReady")] = f->conjointeForm()->isReadyToSend();
        return o;
    }

    // Null means not open: the commands that work on an open case refuse then, while send() and
    // progress() wait for it as the sign that the case window is gone.
    fiche* opened(uint idFiche) const { return m_window->openedFiches.value(idFiche, nullptr); }

    // The message panel's notices, "<type>|<text>" each.
    QJsonArray notices() const
    {
        QJsonArray out;
        if (m_window->messages)
            for (ScrollText* t : m_window->messages->findChildren<ScrollText*>())
                if (!t->text().isEmpty())
                    out.append(t->objectName() + QLatin1Char('|') + t->text());
        return out;
    }

    // The shade names the zone map of the case window writes on its zones, in drawing order.
    static QJsonArray zoneShades(fiche* f)
    {
        QJsonArray out;
        // No analysis or no guide chosen gives an empty list; the index is checked before it is
        // used on the list of guides.
        if (!f->analyse || f->teintierIndex < 0 || f->teintierIndex >= f->analyse->teintiers.size())
            return out;
        const shade_guide* guide = &f->analyse->teintiers[f->teintierIndex];
        QList<image::ZoneLabel> labels;
        f->analyse->discreteZoneLabels(f->carteTeinte.grid(), *guide, f->nbZones, f->contour, f->maskDent,
                                       f->zoneGencive,
                                       f->isIntensityLambdas ? f->lambdasBrutes.list() : f->lambdas.list(),
                                       f->isIntensityLambdas, f->vecteurGencive, f->carteCoef, &labels);
        // A shade number past the end of the guide becomes an empty name and not a gap, so the
        // position in the answer remains that of the zone label.
        for (const image::ZoneLabel& l : labels)
            out.append(l.shade < guide->shades.size() ? guide->shades.at(l.shade).name : QString());
        return out;
    }

    // ---- Commands -------------------------------------------------------------------------

    QJsonObject start(const QStringList& c)
    {
        // Also refuses after a start that timed out, because m_window is set before the wait.
        if (m_window)
            return failure(QStringLiteral("already started"));
        const QString company = c.value(1), login = c.value(2), password = c.value(3);
        const QString surname = c.value(4), firstName = c.value(5), title = c.value(6);
        // The three handlers are queued before the window is built, in the order of the
        // first-start boxes: company, address, user. They copy the texts, so they do not depend on
        // this call still running.
        m_closer.handleNext([=](QWidget* box) {
            auto* name = box->findChild<QLineEdit*>(QStringLiteral("conn_nom"));
            auto* id = box->findChild<QLineEdit*>(QStringLiteral("conn_login"));
            auto* pwd = box->findChild<QLineEdit*>(QStringLiteral("conn_motDePasse"));
            auto* create = box->findChild<QPushButton*>(QStringLiteral("conn_but_OK"));
            if (!name || !id || !pwd || !create)
                return false;
            type(name, company);
            type(id, login);
            type(pwd, password);
            create->click();
            return true;
        });
        m_closer.handleNext([](QWidget* box) {
            auto* next = box->findChild<QPushButton*>(QStringLiteral("butSuiv2"));
            if (!next)
                return false;
            next->click();
            return true;
        });
        m_closer.handleNext([=](QWidget* box) {
            auto* nom = box->findChild<QLineEdit*>(QStringLiteral("editNom"));
            auto* prenom = box->findChild<QLineEdit*>(QStringLiteral("editPrenom"));
            auto* titre = box->findChild<QComboBox*>(QStringLiteral("comboTitre"));
            auto* okButton = box->findChild<QPushButton*>(QStringLiteral("butOk"));
            if (!nom || !prenom || !okButton)
                return false;
            type(nom, surname);
            type(prenom, firstName);
            if (titre)
                titre->setCurrentText(title);
            okButton->click();
            return true;
        });
        m_window = new Hueward(nullptr);
        m_window->sqlTools->setCredentialStore(&m_store);
        m_window->show();
        m_window->setWindowTitle(QString::fromUtf8("CHROMALYNE\u2122"));
        // Visible in Qt's sense is not enough: the native window must be up, the attribute that
        // keeps it off the screen cleared, and the user page showing. The event loop runs during
        // this wait, so first-start boxes can still be answered in it.
        const bool shown = QTest::qWaitFor(
            [this] {
                return m_window->windowHandle() && m_window->windowHandle()->isVisible()
                       && !m_window->testAttribute(Qt::WA_DontShowOnScreen) && m_window->ui->UserWidget->isVisible();
            },
            180000);
        if (!shown)
            return failure(QStringLiteral("the user page never showed"));
        QJsonArray users;
        for (auto* b : m_window->ui->UserWidget->findChildren<QCommandLinkButton*>(QStringLiteral("userButton")))
            users.append(b->text());
        QJsonObject r = ok();
        r[QStringLiteral("company")] = m_window->ui->label_societe_name->text();
        r[QStringLiteral("companyCloudId")] = double(m_window->company->idCloud);
        r[QStringLiteral("companyLogin")] = m_window->company->login;
        r[QStringLiteral("users")] = users;
        r[QStringLiteral("notices")] = notices();
        return r;
    }

    QJsonObject login(const QString& text)
    {
        // Buttons are found by object name and compared by their full text. The function returns
        // from inside the loop after the click, so the remaining pointers are not used once the
        // page has changed.
        for (auto* b : m_window->ui->UserWidget->findChildren<QCommandLinkButton*>(QStringLiteral("userButton"))) {
            if (b->text() != text)
                continue;
            b->click();
            if (!QTest::qWaitFor([this] { return m_window->ui->principalWidget->isVisible(); }, 60000) || !waitIdle())
                return failure(QStringLiteral("the main page never showed"));
            QJsonObject r = ok();
            r[QStringLiteral("head")] = m_window->ui->LabelUserName->text();
            r[QStringLiteral("userCloudId")] = double(m_window->user->idCloud);
            return r;
        }
        return failure(QStringLiteral("no user button ") + text);
    }

    QJsonObject alerts(const QString& address)
    {
        // Set by the handler through a reference, so the handler has to run before this function
        // returns. It stays false when one of the three fields is missing, which turns the answer
        // into a failure.
        bool filled = false;
        m_closer.handleNext([address, &filled](QWidget* box) {
            auto* mail = box->findChild<QLineEdit*>(QStringLiteral("leMailAddress"));
            auto* needed = box->findChild<QAbstractButton*>(QStringLiteral("rbMailAlertNeeded"));
            auto* validate = box->findChild<QAbstractButton*>(QStringLiteral("butValider"));
            if (!mail || !needed || !validate)
                return false;
            type(mail, address);
            needed->click();
            filled = true;
            validate->click();
            return true;
        });
        m_window->ui->parametreBut->click();
        if (!waitIdle())
            return failure(QStringLiteral("the settings never closed"));
        // The address is read back from the company in both cases, so the test sees what the
        // program holds after the dialog.
        QJsonObject r = filled ? ok() : failure(QStringLiteral("settings fields not found"));
        r[QStringLiteral("companyMail")] = m_window->company->getMail();
        return r;
    }

    QJsonObject import()
    {
        // The picker: the device's tile shows once the discovery answer came.
        m_closer.handleNext([](QWidget* box) {
            if (box->objectName() != QLatin1String("viewer_device"))
                return false;
            // The tile appears later than the picker, so the handler starts a timer owned by the
            // box and returns; the event loop then drives the search while the box is open.
            auto* poll = new QTimer(box);
            QObject::connect(poll, &QTimer::timeout, box, [box, poll] {
                for (QToolButton* t : box->findChildren<QToolButton*>()) {
                    if (t->isCheckable() && t->isEnabled()) {
                        // The first checkable, enabled button is taken for the device. The timer
                        // stops before the click, as another click on a checkable button could
                        // undo the choice.
                        poll->stop();
                        t->click();
                        return;
                    }
                }
            });
            poll->start(50);
            return true;
        });
        QString listed;
        m_closer.handleNext([&listed](QWidget* box) {
            auto* all = box->findChild<QAbstractButton*>(QStringLiteral("acceptToutBut"));
            if (!all || !all->isEnabled())
                return false;
            QStringList captions;
            for (QToolButton* t : box->findChildren<QToolButton*>())
                if (!t->text().isEmpty())
                    captions << t->text();
            listed = captions.join(QStringLiteral("\n--\n"));
            all->click();
            return true;
        });
        m_window->ui->butAjoutFiche->click();
        if (!waitIdle())
            return failure(QStringLiteral("the import never ended"));
        QJsonObject r = ok();
        r[QStringLiteral("listed")] = listed;
        return r;
    }

    QJsonObject open(uint idFiche, const QString& answer)
    {
        FicheButton* b = tile(idFiche);
        if (!b)
            return failure(QStringLiteral("no tile"));
        QString summary;
        // The box is expected only when the command names a button; its text is kept before the
        // click closes it.
        if (!answer.isEmpty()) {
            m_closer.handleNext([answer, &summary](QWidget* box) {
                if (auto* mb = qobject_cast<QMessageBox*>(box))
                    summary = mb->text();
                return clickText(box, answer);
            });
        }
        QTest::mouseClick(b, Qt::LeftButton);
        const bool done = QTest::qWaitFor(
            [this, idFiche] {
                // An entry in openedFiches is not enough: the case must report itself opened and
                // the window must be idle.
                fiche* f = opened(idFiche);
                return f && f->isOpened && idle();
            },
            120000);
        if (!done)
            return failure(QStringLiteral("the case window never opened"));
        fiche* f = opened(idFiche);
        QJsonObject r = ok();
        r[QStringLiteral("fiche")] = ficheState(f);
        r[QStringLiteral("summary")] = summary;
        QJsonArray guides;
        // Entries have the form "object name=text"; the object name is what prepare takes as its
        // guide action.
        if (QMenu* menu = f->ui->tbSelectTeintier->menu())
            for (QAction* a : menu->actions())
                guides.append(a->objectName() + QLatin1Char('=') + a->text());
        r[QStringLiteral("guides")] = guides;
        return r;
    }

    QJsonObject prepare(const QStringList& c)
    {
        fiche* f = opened(c.value(1).toUInt());
        if (!f)
            return failure(QStringLiteral("the case is not open"));
        // Shade guide from the menu of its button, then the nine-zone map.
        QAction* guide = f->findChild<QAction*>(c.value(2));
        if (!guide)
            return failure(QStringLiteral("no guide entry ") + c.value(2));
        guide->trigger();
        f->ui->but9zones->click();
        // Patient: name, then sex and age in the window.
        const QString firstName = c.value(3), surname = c.value(4);
        m_closer.handleNext([firstName, surname](QWidget* box) {
            auto* first = box->findChild<QLineEdit*>(QStringLiteral("patientFirstName"));
            auto* last = box->findChild<QLineEdit*>(QStringLiteral("patientSurname"));
            if (!first || !last)
                return false;
            type(first, firstName);
            type(last, surname);
            return clickText(box, QStringLiteral("Valider"));
        });
        // The handler above must be in the queue by now, since a modal patient box would not let
        // this call return before it is closed.
        f->ui->butPatient->click();
        f->ui->comboSexe->setCurrentIndex(c.value(7).toInt());
        // Despite its name the age field is a line edit, so it is typed into; the sex list above
        // is set by index, 0 when the field is missing.
        type(f->ui->comboAge, c.value(8));
        // Reference and production teeth on the charts.
        // A click in the middle of the tooth on its chart.
        const auto clickTooth = [](ToothSelectionWidget* chart, int tooth) {
            const QPoint p = CaseFixture::toothPoint(chart, tooth);
            if (p.x() < 0)
                return false;
            QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, p);
            return true;
        };
        // The reference tooth comes first; if it is not found, the production chart is not
        // clicked.
        if (!clickTooth(f->selectionDentReference, c.value(5).toInt())
            || !clickTooth(f->selectionDentsProduction, c.value(6).toInt()))
            return failure(QStringLiteral("tooth not on the chart"));
        // The fixed order form: prosthesis type, alloy and stump.
        if (!f->conjointeForm())
            return failure(QStringLiteral("no fixed order form"));
        Ui_conjointe* form = f->conjointeForm()->form();
        // The casts give the list one element type. Entry 0 is chosen in the three lists; the
        // texts in the answer tell the test which entries these are.
        for (QComboBox* combo :
             {static_cast<QComboBox*>(form->comboTypeProt), static_cast<QComboBox*>(form->comboAlliage),
              static_cast<QComboBox*>(form->comboMoignon)})
            combo->setCurrentIndex(0);
        QTest::qWait(50);
        QJsonObject r = ok();
        r[QStringLiteral("fiche")] = ficheState(f);
        r[QStringLiteral("zoneShades")] = zoneShades(f);
        r[QStringLiteral("order")] = QJsonArray{form->comboTypeProt->currentText(), form->comboAlliage->currentText(),
                                                form->comboMoignon->currentText()};
        return r;
    }

    QJsonObject chooseLab(uint idFiche, const QString& name)
    {
        fiche* f = opened(idFiche);
        if (!f)
            return failure(QStringLiteral("the case is not open"));
        QStringList favourites;
        m_closer.handleNext([name, &favourites](QWidget* box) {
            auto* list = box->findChild<QListWidget*>(QStringLiteral("listContact"));
            if (!list)
                return false;
            // The names are gathered before the click, which may close the box and end its list.
            for (int i = 0; i < list->count(); ++i)
                favourites << list->item(i)->text().trimmed();
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem* item = list->item(i);
                // A part of the entry's text is enough and the first match wins, so "Lab" would
                // pick "Lab A" listed before "Lab B"; the name given must tell the laboratories
                // apart.
                if (!item->text().contains(name))
                    continue;
                // Scrolled into view first, because visualItemRect() is in viewport coordinates
                // and a click outside the viewport would miss the item.
                list->scrollToItem(item);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  list->visualItemRect(item).center());
                return true;
            }
            return false;
        });
        f->ui->butCollaborateur->click();
        QTest::qWait(50);
        // ok says that the button was clicked, not that the laboratory was found; the test reads
        // that from the favourites and the case's lab text.
        QJsonObject r = ok();
        r[QStringLiteral("favourites")] = QJsonArray::fromStringList(favourites);
        r[QStringLiteral("fiche")] = ficheState(f);
        return r;
    }

    QJsonObject send(uint idFiche, const QString& recommended)
    {
        fiche* f = opened(idFiche);
        if (!f)
            return failure(QStringLiteral("the case is not open"));
        // Queued ahead of the send dialog's handler, as this box comes before the dialog.
        if (!recommended.isEmpty())
            m_closer.handleNext([recommended](QWidget* box) { return clickText(box, recommended); });
        QJsonObject dialogSeen;
        m_closer.handleNext([&dialogSeen](QWidget* box) {
            auto* d = qobject_cast<SendFicheDialog*>(box);
            if (!d)
                return false;
            // The state of the three ways to send is noted before the clicks change or close the
            // dialog.
            dialogSeen = QJsonObject{{"cloud", d->ui.butCloudCommande->isEnabled()},
                                     {"mail", d->ui.butMailCommande->isEnabled()},
                                     {"print", d->ui.butImprCommande->isEnabled()}};
            d->ui.butCloudCommande->click();
            d->ui.butValid->click();
            return true;
        });
        f->ui->butVal->click();
        // The window closes itself at once; the transfer runs on and the list follows it.
        const bool done = QTest::qWaitFor(
            [this, idFiche] {
                // Idle alone could be true before the list has been updated, so the tile is
                // awaited in a colour other than black. It is looked up at each test, because a
                // tile kept from before might be gone after the list was rebuilt.
                FicheButton* b = tile(idFiche);
                return !opened(idFiche) && idle() && b && colourOf(b) != QLatin1String("black");
            },
            180000);
        QJsonObject r = done ? ok() : failure(QStringLiteral("the send never ended"));
        r[QStringLiteral("dialog")] = dialogSeen;
        return r;
    }

    QJsonObject refresh()
    {
        m_window->ui->refreshFiches->click();
        if (!waitIdle(180000))
            return failure(QStringLiteral("the refresh never ended"));
        return ok();
    }

    // Shipping and archiving press the same button at different stages of the case; the box that
    // follows tells them apart, so only the handler differs.
    QJsonObject progress(uint idFiche, bool ship)
    {
        fiche* f = opened(idFiche);
        if (!f)
            return failure(QStringLiteral("the case is not open"));
        // Read now, as the case window is gone once the command is done.
        const QString caption = f->ui->butVal->text();
        QString asked;
        if (ship) {
            m_closer.handleNext([&asked](QWidget* box) {
                auto* d = qobject_cast<ShippingDateDialog*>(box);
                if (!d)
                    return false;
                if (auto* label = d->findChild<QLabel*>(QStringLiteral("labShipping")))
                    asked = label->text();
                d->findChild<QPushButton*>(QStringLiteral("butShippingValidate"))->click();
                return true;
            });
        } else {
            m_closer.handleNext([&asked](QWidget* box) {
                auto* mb = qobject_cast<QMessageBox*>(box);
                if (!mb || !mb->button(QMessageBox::Ok))
                    return false;
                asked = mb->text();
                mb->button(QMessageBox::Ok)->click();
                return true;
            });
        }
        f->ui->butVal->click();
        const bool done = QTest::qWaitFor([this, idFiche] { return !opened(idFiche) && idle(); }, 180000);
        QJsonObject r = done ? ok() : failure(QStringLiteral("the case window never closed"));
        r[QStringLiteral("caption")] = caption;
        r[QStringLiteral("asked")] = asked;
        return r;
    }

    QJsonObject archives()
    {
        // The archive tab is brought up before its tree is read, and the first tab is restored at
        // the end, so that later commands find the window as before.
        m_window->ui->fichewidget->setCurrentIndex(1);
        QTest::qWait(50);
        QJsonArray entries;
        // A std::function, because the lambda has to call itself. Only items without children are
        // reported, with their whole path: person A, month 05 and file x give "A/05/x" and no line
        // for A or for A/05.
        const std::function<void(QStandardItem*, const QString&)> walk = [&](QStandardItem* item, const QString& path) {
            const QString here = path.isEmpty() ? item->text() : path + QLatin1Char('/') + item->text();
            if (!item->hasChildren())
                entries.append(here);
            for (int i = 0; i < item->rowCount(); ++i)
                walk(item->child(i), here);
        };
        if (QStandardItemModel* model = m_window->archiveModel)
            for (int i = 0; i < model->rowCount(); ++i)
                walk(model->item(i), QString());
        QJsonObject r = ok();
        r[QStringLiteral("archives")] = entries;
        r[QStringLiteral("shown")] = m_window->ui->archiveList->isVisible();
        m_window->ui->fichewidget->setCurrentIndex(0);
        return r;
    }

    QJsonObject compare(uint first, uint second, const QString& patient, const QString& pdf)
    {
        // A click toggles the box, so both must be unticked beforehand. The comparator button is
        // tested after the second click, not before.
        for (uint id : {first, second}) {
            FicheButton* b = tile(id);
            if (!b || !b->compareBox()->isEnabled())
                return failure(QStringLiteral("no comparison box on the tile of %1").arg(id));
            b->compareBox()->click();
        }
        if (!m_window->ui->qpbCompareFiles->isEnabled())
            return failure(QStringLiteral("the comparator button stays off"));
        m_window->ui->qpbCompareFiles->click();
        ComparatorDialog* dialog = nullptr;
        const bool shown = QTest::qWaitFor(
            [&dialog] {
                // The comparator is looked for among the top-level windows and not through the
                // closer; hidden ones do not count.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<ComparatorDialog*>(w); d && d->isVisible())
                        dialog = d;
                return dialog != nullptr;
            },
            60000);
        if (!shown)
            return failure(QStringLiteral("the comparator never showed"));
        QJsonObject r = ok();
        // Each column's caption, and the patient line of its menu.
        QJsonArray captions;
        // Columns are numbered 0 to 2; with two cases a column may have no caption, and is then
        // left out of the list.
        for (int i = 0; i < 3; ++i) {
            auto* caption = dialog->findChild<QToolButton*>(QStringLiteral("fileCaption_%1").arg(i));
            if (!caption)
                continue;
            QString text = caption->text();
            if (caption->menu() && !caption->menu()->actions().isEmpty())
                text += QLatin1Char('|') + caption->menu()->actions().first()->text();
            captions.append(text);
        }
        r[QStringLiteral("captions")] = captions;
        // Three zones: the tables of values and differences, and the report button.
        dialog->findChild<QToolButton*>(QStringLiteral("qtbThreeZonesTool"))->click();
        QTest::qWait(100);
        QJsonArray tables;
        if (auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("qtwValueTables")))
            for (int i = 0; i < tabs->count(); ++i)
                tables.append(tabs->tabText(i));
        r[QStringLiteral("valueTables")] = tables;
        // The state is noted for the test; click() does nothing on a disabled button, so the wait
        // below would then run its full minute and fail.
        auto* report = dialog->findChild<QToolButton*>(QStringLiteral("qtbPrintReport"));
        r[QStringLiteral("reportEnabled")] = report->isEnabled();
        // The report asks for the patient's name, then for the file: the two answers are queued in
        // that order.
        m_closer.handleNext([patient](QWidget* box) {
            auto* input = qobject_cast<QInputDialog*>(box);
            if (!input)
                return false;
            input->setTextValue(patient);
            input->accept();
            return true;
        });
        m_closer.selectFileNext(pdf);
        // Counted before the click, which may open the report before it returns. With 2 addresses
        // so far the wait is for a third, and entry 2 is the one reported. When none comes, the
        // failure replaces the answer, captions and tables included.
        const int opened = m_urls.urls.size();
        report->click();
        if (!QTest::qWaitFor([this, opened] { return m_urls.urls.size() > opened; }, 60000))
            r = failure(QStringLiteral("the report was never opened"));
        r[QStringLiteral("openedAfterReport")] = m_urls.urls.value(opened);
        dialog->close();
        delete dialog;
        return r;
    }

    // Reached by quit and by the end of the input. The answer goes out first, as the process may
    // end soon after. At the end of the input, the boxes are those since the last command began.
    void finish()
    {
        reply(QJsonObject{{"ok", true}, {"quitting", true}, {"boxes", boxesSince(m_firstBox)}});
        if (!m_window) {
            QCoreApplication::exit(0);
            return;
        }
        // Deferred so that readInput() can return before the window closes and runs its shutdown.
        // The process then ends when the program leaves its loop, since main turns off quitting on
        // the last window.
        QTimer::singleShot(0, m_window, [this] { m_window->close(); });
    }

    ModalCloser m_closer;
    // Handed to the window's SQL tools by address, so it must outlive their use of it.
    MemoryCredentialStore m_store;
    UrlCatcher m_urls;
    QSocketNotifier* m_stdin = nullptr;
    QByteArray m_input;
    // Null until start() has built it; run() relies on that to refuse the other commands.
    Hueward* m_window = nullptr;
    int m_firstBox = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // As the entry point: what the program creates is its user's alone.
    PrivateFiles::restrictNewFiles();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    NoticeBoxes noticeBoxes;
    Notices::install(&noticeBoxes);
    // Built before the ready line is written, so that a command sent in reply finds the notifier
    // in place.
    Installation installation;
    std::cout << "@road {\"ready\":true}" << std::endl;
    return app.exec();
}

#include "roadinstallation.moc"
