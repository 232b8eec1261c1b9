// Progress overlay, window enabling, the second phase of the start-up and the shutdown.
#include "hueward.h"

#include "hueward_form.h"

#include "fiche.h"
#include "firstopen.h"
#include "image.h"
#include "localdbserver.h"
#include "loghandler.h"
#include "messenger.h"
#include "mobileappserver.h"
#include "printer.h"
#include "qmessageboxx.h"
#include "societe.h"
#include "sql_tools.h"
#include "utilisateur.h"
#include "watchdog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QProgressBar>
#include <QSettings>
#include <QThread>

#include <cstdlib>
#include <utility>

// ---- Progress overlay ---------------------------------------------------------------------

QRect Hueward::overlayGeometry(const QSize& window)
{
    const int w = window.width();
    const int h = window.height();
    return QRect(w / 2 - w / 6, h / 2 - h / 40, w / 3, h / 20);
}

void Hueward::placeOverlay()
{
    loadingBar->setGeometry(overlayGeometry(size()));
}

void Hueward::loadingStart()
{
    if (isLoading)
        return;
    isLoading = true;
    placeOverlay();
    loadingBar->show();
    loadingBar->setValue(0);
    loadingBar->raise();
    loadingBar->setTextVisible(true);
    loadingBar->setAlignment(Qt::AlignCenter);
    loadingBar->setFormat(QString());
    loadingBar->setMinimumWidth(300);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
}

void Hueward::loadingInc(int inc)
{
    if (!isLoading)
        return;
    repaint();
    if (loadingBar->value() >= 100)
        loadingBar->setValue(0);
    // The bar ignores values past its maximum: a step over 100 leaves the value as it was.
    loadingBar->setValue(loadingBar->value() + inc);
    QApplication::processEvents();
}

void Hueward::loadingSet(int value)
{
    if (!isLoading)
        return;
    repaint();
    if (loadingBar->value() >= 100)
        loadingBar->setValue(0);
    loadingBar->setValue(value);
    QApplication::processEvents();
}

void Hueward::loadingText(QString txt)
{
    loadingBar->setFormat(txt);
    QApplication::processEvents();
}

void Hueward::loadingStop()
{
    if (!isLoading)
        return;
    loadingBar->hide();
    isLoading = false;
    QApplication::restoreOverrideCursor();
    QApplication::processEvents();
}

void Hueward::setUiActive()
{
    setEnabled(true);
}

void Hueward::setUiInactive()
{
    setEnabled(false);
}

bool Hueward::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize
        && (watched->objectName() == QLatin1String("Hueward")
            || watched->objectName() == objectName()))
        placeOverlay();
    return QMainWindow::eventFilter(watched, event);
}

// ---- Second phase -------------------------------------------------------------------------

void Hueward::ShowSocieteWidget()
{
    setAttribute(Qt::WA_DontShowOnScreen, false);
    hide();
    const QString version = settings->value(QStringLiteral("Version")).toString();

    if (!sqlTools->isLocalDbOpen()) {
        qmessageboxx box;
        box.setWindowTitle(tr("Erreur"));
        box.setText(tr("Erreur d'initialisation.\nLe logiciel va se fermer. Veuillez vous reporter "
                       "au manuel d'utilisation."));
        box.exec();
        // A start that could not reach its database is a failed run.
        m_exitStatus = 1;
        close();
        return;
    }

    // Once the company is loaded, whether found or just created or restored by the first start,
    // the phone app finds this installation under its name: from then on, not after a restart
    // (nor only once the first start's address page is closed).
    const auto startPhotoServer = [this] {
        photoServer->setServerName(company->nom);
        photoServer->start();
    };
    if (sqlTools->nbSociete() == 0) {
        FirstOpen first(sqlTools, company, version, nullptr);
        if (first.exec() == 0) {
            close();
            return;
        }
        startPhotoServer();
        if (!first.restoredFromCloud) {
            FirstOpenNext address(company, nullptr);
            address.exec();
        }
    } else {
        company->connect();
        qDebug().noquote() << " Societe connected  idCloud = " + QString::number(company->idCloud);
        startPhotoServer();
    }

    company->setVersion(version.isEmpty() ? 0.0f : version.toFloat());
    company->synchroniseCloud();
    verifyUpdate();

    const QList<QStringList> guides = sqlTools->getShadeGuideList();
    fiche* temporary = createNewFiche();
    // The update writes into the folder of the guides the window has loaded.
    if (temporary->analyse)
        temporary->analyse->chargementTeintes(true);
    const quint64 written = temporary->updateShadeGuides(guides); // created << 32 | rewritten
    delete temporary;
    const std::pair<int, int> counts{int(written >> 32), int(written & 0xffffffffu)};
    QString notice = tr("Gestion des teintiers :\n");
    if (counts.first > 0)
        notice += tr("%1 teintier(s) ajouté(s); ").arg(counts.first);
    if (counts.second > 0)
        notice += tr("%1 teintier(s) mis à jour; ").arg(counts.second);
    notice += tr(" Les modifications seront effectives au prochain redémarage du logiciel.");
    if (counts.first != 0 || counts.second != 0)
        messages->addMessage(notice, messenger::MajTeintier);

    ui->principalWidget->hide();
    ui->UserWidget->show();
    user->idUtilisateur = -1;
    if (build_user_connection_list() == 0)
        addUser();

    QApplication::processEvents();
    show();
}

// ---- Shutdown -----------------------------------------------------------------------------

void Hueward::closeEvent(QCloseEvent* event)
{
    if (!isEnabled() || isLoading) {
        event->ignore();
        return;
    }
    event->accept();

    if (!downloadList.isEmpty()) {
        loadingStart();
        loadingBar->setFormat(tr("Fermeture en cours. Patientez..."));
        QApplication::processEvents();
        while (!downloadList.isEmpty()) {
            QApplication::processEvents();
            QThread::msleep(100);
            loadingInc(1);
        }
        if (isLoading) {
            loadingBar->hide();
            isLoading = false;
            QApplication::restoreOverrideCursor();
            QApplication::processEvents();
        }
    }

    // The watcher reads the company and the user: its thread ends before they go.
    while (watcher && watcher->running.load()) {
        watcher->running.store(false);
        QThread::msleep(550);
    }
    if (watcher)
        watcher->deleteLater();
    watchDogThread.quit();
    watchDogThread.wait();
    watcher = nullptr;

    delete company;
    company = nullptr;
    delete user;
    user = nullptr;
    delete ui;
    ui = nullptr;
    delete printService;
    printService = nullptr;
    delete settings;
    settings = nullptr;

    qDeleteAll(openedFiches);
    openedFiches.clear();

    if (photoServer) {
        photoServer->stop();
        delete photoServer;
        photoServer = nullptr;
    }

    if (dbServer)
        dbServer->stop(30000);

    // The server is gone: a warm-up still reading ends with an error at once.
    m_listWarmup.waitForFinished();
    delete sqlTools;
    sqlTools = nullptr;
    delete dbServer;
    dbServer = nullptr;
    m_shutDown = true;
    qCInfo(lcTerminal) << "Program ends with status" << m_exitStatus;
    std::exit(m_exitStatus);
}
