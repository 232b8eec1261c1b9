// The program as the entry point starts it, with eyes: run by the start-up tests as a child
// process over a fresh HOME. It answers the modal boxes as told, records what the window does
// and writes it as JSON to $CHROMALYNE_PROBE_REPORT, at every step and when the process ends.
//
//   CHROMALYNE_PROBE_ANSWERS   answers for the boxes, in order, separated by ";":
//                              accept | reject | adduser:<surname>:<first name>:<title>
//                              | create:<company>:<login>:<password> (first start, new company)
//                              | restore:<login>:<password> (first start, company from the cloud)
//                              | acceptwhen:<file> (the next dialog accepted once <file> exists)
//   CHROMALYNE_PROBE_SCENARIO  what to do once the user page shows:
//                              close | transfers (two transfers running, then close) | stay
// As the program, it takes the installation's lock first and closes on SIGTERM, SIGHUP and
// SIGINT.
#include "hueward.h"
#include "hueward_form.h"
#include "modalcloser.h"

#include <credentialstore.h>
#include <mobileappserver.h>
#include <noticeboxes.h>
#include <privatefiles.h>
#include <sql_tools.h>
#include <startup.h>
#include <watchdog.h>

#include <QApplication>
#include <QCommandLinkButton>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>
#include <QtConcurrent>

#include <cstdlib>
#include <unistd.h>

namespace {

QJsonObject g_report;
ModalCloser* g_closer = nullptr;
Hueward* g_window = nullptr;
QElapsedTimer g_clock;

// Runs at the steps of main and, through atexit, at the end of the process. A refused start calls
// it with no window, so both globals are tested and that report has no window keys.
void writeReport()
{
    // The list is rebuilt from the closer and replaces the former one, so repeated writings do not
    // duplicate boxes.
    if (g_closer) {
        QJsonArray boxes;
        for (const ModalCloser::Seen& s : g_closer->seen()) {
            boxes.append(QJsonObject{
                {"class", s.className}, {"title", s.title}, {"text", s.text}, {"unexpected", s.unexpected}});
        }
        g_report["boxes"] = boxes;
    }
    if (g_window) {
        g_report["watcherThreadFinished"] = g_window->watchDogThread.isFinished();
        g_report["downloadListAtEnd"] = g_window->downloadList.size();
        g_report["exitStatus"] = g_window->exitStatus();
        g_report["elapsedMs"] = int(g_clock.elapsed());
    }
    QFile f(qEnvironmentVariable("CHROMALYNE_PROBE_REPORT"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QJsonDocument(g_report).toJson());
}

// QWidget::isVisible() would also be true for a window shown with WA_DontShowOnScreen, which Qt
// keeps off the screen; hence the native window is asked and the attribute excluded. Before the
// first show there may be no native window, and the answer is false.
bool mapped(QWidget* w)
{
    return w->windowHandle() && w->windowHandle()->isVisible() && !w->testAttribute(Qt::WA_DontShowOnScreen);
}

// QDesktopServices finds the handler's slot by its name, hence the meta-object and the public
// slot. The addresses are recorded and no browser is started.
class UrlCatcher : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls.append(url.toString()); }

public:
    QJsonArray urls;
};

// Turns the environment's answers into handlers queued in the same order. The fields are captured
// by value because the handlers run later, when a box shows, after this function has returned. A
// word that matches no branch queues nothing.
void queueAnswers(ModalCloser& closer)
{
    const QStringList answers =
        qEnvironmentVariable("CHROMALYNE_PROBE_ANSWERS").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& a : answers) {
        if (a == QLatin1String("accept")) {
            closer.acceptNext();
        } else if (a == QLatin1String("reject")) {
            closer.rejectNext();
        } else if (a.startsWith(QLatin1String("create:"))) {
            // "create:Lab:me:pw" splits into create, Lab, me and pw, so parts 1 to 3 are the
            // fields; a missing one is an empty string through value(). No field can contain a
            // colon, nor the semicolon that separates the answers.
            const QStringList parts = a.split(QLatin1Char(':'));
            closer.handleNext([parts](QWidget* box) {
                auto* name = box->findChild<QLineEdit*>(QStringLiteral("conn_nom"));
                auto* login = box->findChild<QLineEdit*>(QStringLiteral("conn_login"));
                auto* password = box->findChild<QLineEdit*>(QStringLiteral("conn_motDePasse"));
                auto* create = box->findChild<QPushButton*>(QStringLiteral("conn_but_OK"));
                if (!name || !login || !password || !create)
                    return false;
                name->setText(parts.value(1));
                login->setText(parts.value(2));
                password->setText(parts.value(3));
                create->click();
                return true;
            });
        } else if (a.startsWith(QLatin1String("acceptwhen:"))) {
            // The box stays open until the test makes the named file, then is accepted.
            const QString file = a.mid(int(qstrlen("acceptwhen:")));
            // Here the rest of the answer is kept whole, not split, so the file's path may contain
            // colons.
            closer.handleNext([file](QWidget* box) {
                auto* dialog = qobject_cast<QDialog*>(box);
                if (!dialog)
                    return false;
                // The timer belongs to the dialog and dies with it, so the captured pointer is
                // valid at each tick. The handler returns true at once while the box is still
                // open, which leaves the program waiting in it for as long as the test wants.
                auto* poll = new QTimer(dialog);
                QObject::connect(poll, &QTimer::timeout, dialog, [dialog, file] {
                    if (QFile::exists(file))
                        dialog->accept();
                });
                poll->start(50);
                return true;
            });
        } else if (a.startsWith(QLatin1String("restore:"))) {
            const QStringList parts = a.split(QLatin1Char(':'));
            closer.handleNext([parts](QWidget* box) {
                auto* login = box->findChild<QLineEdit*>(QStringLiteral("editLogin"));
                auto* password = box->findChild<QLineEdit*>(QStringLiteral("editPwd"));
                auto* restore = box->findChild<QAbstractButton*>(QStringLiteral("restaurationCloud"));
                if (!login || !password || !restore)
                    return false;
                login->setText(parts.value(1));
                password->setText(parts.value(2));
                restore->click();
                return true;
            });
        } else if (a.startsWith(QLatin1String("adduser:"))) {
            const QStringList parts = a.split(QLatin1Char(':'));
            closer.handleNext([parts](QWidget* box) {
                auto* nom = box->findChild<QLineEdit*>(QStringLiteral("editNom"));
                auto* prenom = box->findChild<QLineEdit*>(QStringLiteral("editPrenom"));
                auto* ok = box->findChild<QPushButton*>(QStringLiteral("butOk"));
                if (!nom || !prenom || !ok)
                    return false;
                // g_window is set once the constructor has returned, so a box shown during
                // construction records false here, as does one shown before the window is mapped.
                g_report["addUserWhileMapped"] = g_window && mapped(g_window);
                nom->setText(parts.value(1));
                prenom->setText(parts.value(2));
                if (auto* title = box->findChild<QComboBox*>(QStringLiteral("comboTitre")))
                    title->setCurrentText(parts.value(3));
                ok->click();
                return true;
            });
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // As the entry point: what the program creates is its user's alone.
    PrivateFiles::restrictNewFiles();
    QApplication app(argc, argv);
    // First-start boxes may close while no other window shows; Qt's default could then end the
    // event loop. With this off, leaving the loop is up to the program.
    app.setQuitOnLastWindowClosed(false);
    g_clock.start();
    std::atexit(writeReport);
    // A probe that hangs ends itself rather than the test.
    QTimer::singleShot(240000, [] {
        g_report["timedOut"] = true;
        writeReport();
        // _exit() runs neither atexit functions nor destructors, which could hang as well, so the
        // report is written just before. The limit is four minutes, and status 99 marks this end.
        _exit(99);
    });

    NoticeBoxes noticeBoxes;
    Notices::install(&noticeBoxes);
    ModalCloser closer;
    g_closer = &closer;
    queueAnswers(closer);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    MemoryCredentialStore store;

    // As the entry point: one program per installation, closed by the session's signals.
    if (!Hueward::claimInstallation()) {
        g_report["refused"] = true;
        writeReport();
        g_closer = nullptr; // the closer goes before the report's last writing
        return 1;
    }
    Startup::closeOnTerminationSignals(nullptr);
    auto* window = new Hueward(nullptr);
    g_window = window;
    Startup::closeOnTerminationSignals(window);
    // The store is a local of main passed by address: it has to live until the window is done with
    // it. It is set before show() and before the event loop runs.
    window->sqlTools->setCredentialStore(&store);
    window->show();
    window->setWindowTitle(QString::fromUtf8("CHROMALYNE\u2122"));

    QJsonObject constructed;
    constructed["dontShowOnScreen"] = window->testAttribute(Qt::WA_DontShowOnScreen);
    constructed["mapped"] = mapped(window);
    constructed["watcherOnOwnThread"] = window->watcher && window->watcher->thread() == &window->watchDogThread
                                        && window->watchDogThread.isRunning()
                                        && window->watcher->thread() != app.thread();
    // isHidden() is about the widget itself: a child of a window not yet on screen may be
    // invisible without being hidden, so testing isVisible() here would prove nothing.
    constructed["overlayHidden"] = window->loadingBar->isHidden();
    constructed["bothPagesHidden"] = window->ui->UserWidget->isHidden() && window->ui->principalWidget->isHidden();
    QJsonArray helpTexts;
    for (QAction* a : window->helpActions)
        helpTexts.append(a->text());
    constructed["helpActions"] = helpTexts;
    constructed["helpMenuOnButton"] = window->ui->qtbHelp->menu() == window->helpMenu;
    // Triggered after the URL handlers are set, so the pages land in the catcher before its list
    // is copied below. value() gives null past the end: the window must have at least two help
    // actions.
    window->helpActions.value(0)->trigger();
    window->helpActions.value(1)->trigger();
    constructed["helpUrls"] = catcher.urls;
    g_report["constructed"] = constructed;
    writeReport();

    const QString scenario = qEnvironmentVariable("CHROMALYNE_PROBE_SCENARIO", QStringLiteral("close"));
    auto* poll = new QTimer(&app);
    bool seenShown = false;
    bool closing = false;
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (mapped(window))
            g_report["everMapped"] = true;
        // Sampled every 20 ms once the close has begun: each overlay text seen is kept once, in
        // order of appearance, with the highest value reached; values 0, 40 and 25 leave 40. The
        // array read from the report is a copy, so it is written back.
        if (closing && window->isLoading) {
            QJsonArray texts = g_report["overlayTexts"].toArray();
            const QString text = window->loadingBar->format();
            if (!texts.contains(text))
                texts.append(text);
            g_report["overlayTexts"] = texts;
            g_report["overlayMaxValue"] = qMax(g_report["overlayMaxValue"].toInt(), window->loadingBar->value());
        }
        if (seenShown || !mapped(window))
            return;
        seenShown = true;
        QJsonObject shown;
        shown["userPage"] = window->ui->UserWidget->isVisible() && !window->ui->principalWidget->isVisible();
        shown["companyName"] = window->ui->label_societe_name->text();
        QJsonArray buttons;
        for (int i = 0; i < window->userListLayout->count(); ++i) {
            if (auto* b = qobject_cast<QCommandLinkButton*>(window->userListLayout->itemAt(i)->widget()))
                buttons.append(QJsonObject{{"text", b->text()}, {"description", b->description()}});
        }
        shown["userButtons"] = buttons;
        shown["photoServerUdp"] = window->photoServer->isUdpBound();
        shown["photoServerTcp"] = window->photoServer->isTcpListening();
        shown["photoServerName"] = window->photoServer->getServerName();
        shown["boxesBefore"] = closer.handledCount();
        shown["atMs"] = int(g_clock.elapsed());
        g_report["shown"] = shown;
        writeReport();
        // A scenario named neither here nor below, such as stay, starts nothing: the process runs
        // until a signal or the four-minute limit.
        if (scenario == QLatin1String("close")) {
            // Qt does not fire a timer again while its handler runs, so closing from this handler
            // would stop the sampling if the close ran an event loop of its own. The single shot
            // lets the tick return first.
            QTimer::singleShot(0, window, [&] {
                closing = true;
                g_clock.restart(); // elapsedMs at the end: the shutdown alone
                window->close();
            });
        } else if (scenario == QLatin1String("transfers")) {
            SQL_tools* sql = window->sqlTools;
            QtConcurrent::run([sql] {
                emit sql->ficheloadingStart(11);
                emit sql->ficheloadingStart(12);
            });
            auto* ready = new QTimer(&app);
            QObject::connect(ready, &QTimer::timeout, [&, sql, ready] {
                if (window->downloadList.size() != 2)
                    return;
                // Stopped before the close, so that this branch cannot start a second time while
                // the shutdown runs.
                ready->stop();
                g_report["transfersRunning"] = 2;
                // The transfers end about 1.2 and 2.4 seconds after this point, so the shutdown
                // meets first two running, then one, then none.
                QtConcurrent::run([sql] {
                    QThread::msleep(1200);
                    emit sql->ficheloadingStop(11, 0, 2);
                    QThread::msleep(1200);
                    emit sql->ficheloadingStop(12, 0, 2);
                });
                closing = true;
                g_clock.restart();
                window->close();
            });
            ready->start(10);
        }
    });
    poll->start(20);
    const int status = app.exec();
    // Missing from the report when the process ended without the event loop returning, by exit()
    // for instance.
    g_report["returnedFromLoop"] = true;
    return status;
}

#include "probe.moc"
