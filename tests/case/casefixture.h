#pragma once

// Shared ground of the case window tests: the program's database server (DbFixture), the
// data-access object, a company and a logged-in user, shade guides beside the test program,
// and records seeded from FicheSeed with the measurement of MeasurementBuilder.

#include "dbfixture.h"
#include "fiche.h"
#include "fichefixture.h"
#include "fonts.h"
#include "measurementbuilder.h"
#include "resources_init.h"
#include "shadeguidewriter.h"
#include "societe.h"
#include "sql_tools.h"
#include "utilisateur.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace CaseFixture {

// Guide names of the folder "shade_data"; the third is never offered in the guide menu.
inline QStringList newGuideNames()
{
    return {QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Bleachedguide 3D"),
            QStringLiteral("Delta")};
}

inline QVector<ShadeGuideWriter::Shade> shades()
{
    using ShadeGuideWriter::shade;
    // Band values around the synthetic tooth's, so that the maps pick several shades.
    return {
        shade("A1", {390, 410, 440, 470, 490, 510}, 80, 1, 12), shade("A2", {400, 420, 450, 470, 480, 500}, 78, 2, 15),
        shade("A3", {420, 440, 460, 470, 470, 480}, 75, 3, 18), shade("B1", {380, 400, 450, 480, 500, 520}, 82, 0, 10),
        shade("C1", {430, 450, 460, 460, 460, 470}, 72, 1, 14)};
}

// Writes the shade guides beside the test program (each case test has its own folder).
inline bool writeGuides()
{
    const QString app = QCoreApplication::applicationDirPath();
    QDir(app).mkpath(QStringLiteral("shade_data"));
    QDir(app).mkpath(QStringLiteral("shade_data_old"));
    const QStringList names = newGuideNames();
    for (int i = 0; i < names.size(); ++i) {
        if (!ShadeGuideWriter::writeGuideFile(app + QStringLiteral("/shade_data/%1.shade_TOVIK").arg(i), names[i],
                                              QStringLiteral("Second"), QDate(2021, 3, 4), shades()))
            return false;
    }
    return ShadeGuideWriter::writeGuideFile(app + QStringLiteral("/shade_data_old/0.shade_TOVIK"),
                                            QStringLiteral("Vita classical"), QStringLiteral("Old"), QDate(2020, 1, 2),
                                            shades());
}

// A local record whose measurement is the synthetic tooth (both formats) and whose context
// photos are stored compressed, as the window stores them.
inline QVariantMap record(const FicheSeed& seed, const MeasurementParams& params = MeasurementParams())
{
    QVariantMap row = seed.localRow();
    const MeasurementBuilder m(params);
    row.insert(QStringLiteral("carte_dent"), m.carteDent());
    row.insert(QStringLiteral("photo_dent"), m.photoDent());
    row.insert(QStringLiteral("matrice_calibration"), m.matriceCalibration());
    row.insert(QStringLiteral("typeContour"), m.typeContour());
    row.insert(QStringLiteral("isIntensityLambdas"), params.newFormat ? 1 : 0);
    for (int slot = 1; slot <= 4; ++slot) {
        const QByteArray photo = seed.contextPhoto(slot);
        row.insert(QStringLiteral("contexte%1").arg(slot),
                   photo.isEmpty() ? QVariant(QByteArray()) : QVariant(qCompress(photo, 9)));
    }
    return row;
}

// A point of a tooth chart whose click-map value is the tooth (its centre when that lies on it).
inline QPoint toothPoint(QWidget* chart, int tooth)
{
    const QImage map = QImage(QStringLiteral(":/images/images/arcade/arcadeMask.png"))
                           .scaled(chart->size(), Qt::KeepAspectRatio, Qt::FastTransformation);
    qint64 sx = 0, sy = 0, n = 0;
    QPoint any(-1, -1);
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            if (qRed(map.pixel(x, y)) == tooth) {
                sx += x;
                sy += y;
                ++n;
                any = QPoint(x, y);
            }
    if (n == 0)
        return any;
    const QPoint c(int(sx / n), int(sy / n));
    return qRed(map.pixel(c)) == tooth ? c : any;
}

// The environment of one test program.
// The rest of a window's opening once its record is connected, as the main window runs it: the
// decoding on a pool thread while the loading bar moves, then the building.
inline void runOpening(fiche* w)
{
    w->loadingStartFiche(true);
    w->show();
    QFuture<void> job = QtConcurrent::run([w]() { w->constructData(); });
    while (!job.isFinished()) {
        w->loadingIncFiche(1);
        QThread::msleep(10);
    }
    w->buildFiche();
    w->loadingStopFiche(true);
    w->resizeImages();
    w->isOpened = true;
}

// The window's export folder is worked out once, from the home the process started with, which
// is the user's: pointed, by the program's rule, into the documents folder of the home that is
// current (the fixture's) for as long as this lives, so that no test writes into the user's.
class ExportFolderInHome
{
public:
    ExportFolderInHome() : m_saved(fiche::Import_Export_PATH)
    {
        const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
        fiche::Import_Export_PATH = docs.value(0) + QStringLiteral("/CHROMALYNE/Import_Export");
    }
    ~ExportFolderInHome() { fiche::Import_Export_PATH = m_saved; }
    ExportFolderInHome(const ExportFolderInHome&) = delete;
    ExportFolderInHome& operator=(const ExportFolderInHome&) = delete;

private:
    QString m_saved;
};

class Env
{
public:
    Env()
    {
        chromalyneInitResources();
        // As the program does at start: "Gotham" and the mirror-image face of the labels.
        fontsRegistered = Fonts::registerApplicationFonts();
        fx = std::make_unique<DbFixture>();
        exportFolder = std::make_unique<ExportFolderInHome>();
        if (!fx->ok())
            return;
        sql = std::make_unique<SQL_tools>();
        company = std::make_unique<societe>(sql.get());
        user = std::make_unique<utilisateur>(sql.get());
        guidesWritten = writeGuides();
    }
    ~Env()
    {
        user.reset();
        company.reset();
        sql.reset();
        exportFolder.reset();
        fx.reset();
    }
    bool ok() const { return fx && fx->ok() && guidesWritten && fontsRegistered; }
    QString error() const
    {
        return fx && !fx->ok() ? fx->error() : QStringLiteral("shade guides or fonts not installed");
    }

    // A practice (login "0...") or laboratory ("1...") company with its cloud id, and a user
    // with a local row.
    void reset(bool lab = false, uint companyCloudId = 700, uint userCloudId = 57)
    {
        fx->clearLocal({QStringLiteral("fiche"), QStringLiteral("utilisateur"), QStringLiteral("societeData")});
        company->login = lab ? QStringLiteral("1000042") : QStringLiteral("0000042");
        company->idCloud = companyCloudId;
        company->nom = QStringLiteral("Cabinet du Parc");
        QVariantMap u;
        u.insert(QStringLiteral("nom"), QStringLiteral("Martin"));
        u.insert(QStringLiteral("prenom"), QStringLiteral("Paul"));
        u.insert(QStringLiteral("idCloud"), userCloudId);
        u.insert(QStringLiteral("teintier"), QString());
        user->idUtilisateur = qint32(fx->insertLocal(QStringLiteral("utilisateur"), u));
        user->idCloud = userCloudId;
        user->teintier.clear();
    }
    void setPreferences(const QString& preferences)
    {
        fx->execLocal(QStringLiteral("REPLACE INTO societeData (idSociete, preferences) VALUES (?, ?)"),
                      {company->idCloud, preferences});
    }
    uint insert(const QVariantMap& row) { return fx->insertLocal(QStringLiteral("fiche"), row); }
    QVariant column(uint idFiche, const QString& name)
    {
        return fx->scalarLocal(QStringLiteral("SELECT %1 FROM fiche WHERE idFiche = ?").arg(name), {idFiche});
    }

    std::unique_ptr<fiche> window()
    {
        return std::make_unique<fiche>(sql.get(), user.get(), company.get(), nullptr, printService);
    }
    // A window with the record loaded (null when connect refused it).
    std::unique_ptr<fiche> open(uint idFiche)
    {
        auto w = window();
        if (!w->connect(idFiche))
            return nullptr;
        return w;
    }
    // The whole opening as the main window runs it.
    std::unique_ptr<fiche> openFully(uint idFiche)
    {
        auto w = open(idFiche);
        if (!w)
            return nullptr;
        runOpening(w.get());
        return w;
    }

    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<ExportFolderInHome> exportFolder;
    std::unique_ptr<SQL_tools> sql;
    std::unique_ptr<societe> company;
    std::unique_ptr<utilisateur> user;
    // The print service handed to the windows, as the main window hands its own (none by default).
    printer* printService = nullptr;
    bool guidesWritten = false;
    bool fontsRegistered = false;
};

} // namespace CaseFixture
