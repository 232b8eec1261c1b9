// Opening a case for the user: the guards (transfers, four windows, the loading marker, data
// and version checks), the case window's wiring to this window, and the decoding on the pool.
#include "hueward.h"

#include "hueward_form.h"

#include "fiche.h"
#include "qmessageboxx.h"
#include "societe.h"
#include "sql_tools.h"
#include "utilisateur.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QThread>
#include <QtConcurrent>

#include <cmath>

namespace {

// Shape of the built-in contour: 641 outline pixels, closed on (203, 93), inside the box
// x 117..282, y 93..317 (x is the data row of the 400 x 400 maps).
constexpr int kStartPoints = 11;
constexpr int kEndPoints = 49;
constexpr int kIterations = 138;
constexpr int kOutlinePixels = 641;
constexpr int kStoredPairs = 765;
constexpr int kStartX = 203;
constexpr double kCentreX = 199.5;
constexpr double kCentreY = 205.0;
constexpr double kRadiusX = 82.5;
constexpr double kRadiusY = 112.0;

void appendWord(QByteArray& out, int value)
{
    out.append(char((value >> 8) & 0xff));
    out.append(char(value & 0xff));
}

} // namespace

QByteArray Hueward::defaultContour()
{
    static const QByteArray record = [] {
        QByteArray out;
        out.reserve(8 + 4 * kStoredPairs);
        for (int counter : {kStartPoints, kEndPoints, kIterations, kOutlinePixels})
            appendWord(out, counter);
        // An ellipse walked once from the start point near its top, back to the same pixel.
        const int steps = kOutlinePixels - 1;
        const double t0 = std::asin((kStartX - kCentreX) / kRadiusX);
        for (int i = 0; i < kOutlinePixels; ++i) {
            const double t = t0 + 2.0 * M_PI * (i % steps) / steps;
            appendWord(out, int(std::lround(kCentreX + kRadiusX * std::sin(t))));
            appendWord(out, int(std::lround(kCentreY - kRadiusY * std::cos(t))));
        }
        // The pairs behind the outline carry no meaning.
        out.append(QByteArray(4 * (kStoredPairs - kOutlinePixels), '\0'));
        return out;
    }();
    return record;
}

fiche* Hueward::createNewFiche()
{
    auto* f = new fiche(sqlTools, user, company, this, printService);
    f->hide();
    connect(f, &fiche::setUiActive, this, &Hueward::setUiActive);
    connect(f, &fiche::setUiInactive, this, &Hueward::setUiInactive);
    connect(f, &fiche::FicheUIunselectAll, this, &Hueward::FicheUIunselectAll);
    connect(f, &fiche::FicheUIdelete, this, &Hueward::FicheUIdelete);
    connect(f, &fiche::FicheUIsetAvancement, this, &Hueward::FicheUIsetAvancement);
    connect(f, &fiche::FicheUIsetAvancementShunt, this, &Hueward::FicheUIsetAvancementShunt);
    connect(f, &fiche::demandeAjoutProthese, this, &Hueward::ajoutFiche);
    // The window reads the byte array right after the emission: the slot must have run.
    connect(f, &fiche::askPrintForMail, this, &Hueward::askPrintForMail, Qt::DirectConnection);
    connect(f, qOverload<uint>(&fiche::ficheStringChanged), this,
            qOverload<uint>(&Hueward::ficheStringChanged));
    connect(f, &fiche::loadingStartPrincipal, this, &Hueward::loadingStart, Qt::DirectConnection);
    connect(f, &fiche::loadingIncPrincipal, this, &Hueward::loadingInc, Qt::DirectConnection);
    connect(f, &fiche::loadingTextPrincipal, this, &Hueward::loadingText, Qt::DirectConnection);
    connect(f, &fiche::loadingStopPrincipal, this, &Hueward::loadingStop, Qt::DirectConnection);
    connect(f, &fiche::reloadFiche, this, &Hueward::get_id_from_fichebutton);
    // Deletes the emitting window: runs once the emitting function has returned.
    connect(f, &fiche::reloadCurrentFiche, this, &Hueward::reloadcurrentFiche,
            Qt::QueuedConnection);
    connect(f, &fiche::contactChanged, this, &Hueward::contactChanged);
    connect(f, &fiche::ficheClose, this, &Hueward::ficheClose);
    connect(f, &fiche::ficheCloseUpdate, this, &Hueward::ficheCloseUpdate);
    connect(f, &fiche::disableFiche, this, &Hueward::disableFiche);
    // The window reads the answer right after the emission.
    connect(f, &fiche::recordHeld, this, &Hueward::recordHeld, Qt::DirectConnection);
    return f;
}

void Hueward::recordHeld(uint idFiche, bool* held)
{
    if (!held)
        return;
    if (downloadList.contains(idFiche) || openedFiches.contains(idFiche)) {
        *held = true;
        return;
    }
    // The incoming-order boxes and the read-only look at an order keep a window of their own,
    // outside openedFiches.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const auto* f = qobject_cast<const fiche*>(w);
        if (f && f != sender() && f->idFiche == idFiche) {
            *held = true;
            return;
        }
    }
}

void Hueward::decodeOnPool(fiche* f)
{
    QFuture<void> job = QtConcurrent::run([f] { f->constructData(); });
    while (!job.isFinished()) {
        f->loadingIncFiche(1);
        QThread::msleep(10);
    }
}

void Hueward::get_id_from_fichebutton(uint idFiche)
{
    if (loadingBar->isVisible())
        return;
    if (downloadList.contains(idFiche)) {
        qDebug().noquote() << "Tentative d'ouverture d'une fiche en cours de transfert...";
        return;
    }

    // A second request for an open case closes it.
    if (openedFiches.contains(idFiche)) {
        FicheUIunselectAll();
        openedFiches.value(idFiche)->closeFiche();
        if (fiche* still = openedFiches.value(idFiche, nullptr))
            delete still;
        openedFiches.remove(idFiche);
        return;
    }

    // Four windows at most: the one opened last makes room, or nothing opens.
    if (openedFiches.size() >= 4) {
        if (!openedFiches.contains(lastOpenedFiche))
            return;
        delete openedFiches.take(lastOpenedFiche);
    }

    const QString tmpFolder = bddFolder + QStringLiteral("/tmp");
    if (!QDir(tmpFolder).exists())
        QDir().mkpath(tmpFolder);
    const QString markerPath = tmpFolder + QLatin1Char('/') + QString::number(idFiche);

    // The previous opening of this case never finished: its contour is the likely culprit.
    if (QFileInfo(markerPath).isFile()) {
        sqlTools->addContour(idFiche, defaultContour());
        QMessageBox::warning(
            this, QStringLiteral("Attention"),
            QStringLiteral("Un contour par defaut a été appliqué. Veuillez utiliser l'outil "
                           "Retouche contours."),
            QMessageBox::Ok);
    }

    fiche* f = createNewFiche();
    if (!f->connect(idFiche)) {
        qDebug().noquote() << " HW : Failed to connect with fiche id : " + QString::number(idFiche);
        // connect disabled this window and, having failed, does not enable it again.
        setUiActive();
        delete f;
        return;
    }

    if (!f->checkLambdas()) {
        const QString data = QStringLiteral("loginSociete:%1\n").arg(company->login)
                             + QStringLiteral("idCloudfiche:%1").arg(f->idCloudFiche);
        sqlTools->logErrorCloud(0, QStringLiteral("dataCorruption"),
                                QStringLiteral("Lambda data truncated. Checked on fiche open."),
                                data.toUtf8());
    }

    qDebug().noquote() << "version fiche:" << f->version << ";soft :" << company->version;
    const int recordMajor = int(f->version);
    const int softMajor = int(company->version);
    if (recordMajor > softMajor) {
        qmessageboxx box;
        box.setWindowTitle(tr("Versions incompatibles"));
        box.setText(tr("Cette fiche est d'une version supérieure (%1) à celle de votre logiciel "
                       "(%2). Veuillez "
                       "mettre à jour votre logiciel pour pouvoir l'ouvrir.")
                        .arg(recordMajor)
                        .arg(softMajor));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        delete f;
        return;
    }

    QFile marker(markerPath);
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        marker.write("0");
        marker.flush();
        marker.seek(0);
    } else {
        qWarning().noquote() << "Loading marker not written:" << marker.errorString();
    }

    if (f->send != 2 && company->idCloud != 0 && f->idCloudSociete2 == company->idCloud
        && f->idCloudUser2 == 0 && f->idCloudFiche != 0) {
        marker.close();
        decideIncomingOrder(idFiche, f, markerPath);
        return;
    }

    FicheUIfocus(idFiche);
    f->loadingStartFiche(true);
    lastOpenedFiche = idFiche;
    f->show();
    decodeOnPool(f);
    if (marker.isOpen()) {
        marker.seek(0);
        marker.write("1");
        marker.flush();
    }
    f->buildFiche();
    f->loadingStopFiche(true);
    f->resizeImages();
    f->isOpened = true;
    openedFiches.insert(idFiche, f);
    marker.close();
    marker.remove();
}
