// Printing over the program's own database server, offscreen: a complete order PDF of a
// built-in form with four context photos (goal under 2 s), and the mail copy of the same order.
// Run from the build tree:  QT_QPA_PLATFORM=offscreen bench/case-bench_printer/case_bench_printer
#include "fiche.h"
#include "printer.h"

#include "benchcase.h"

#include <benchserver.h>
#include <fichefixture.h>
#include <measurementbuilder.h>
#include <resources_init.h>
#include <shadeguidewriter.h>
#include <societe.h>
#include <sql_tools.h>
#include <utilisateur.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <cstdio>
#include <memory>

namespace {

// Google Benchmark hands its functions nothing but the state, so main() passes the open window and
// the print service through these pointers. They point at locals of main(), which stay alive until
// the benchmarks have run.
fiche* g_window = nullptr;
printer* g_service = nullptr;
QString g_folder;

// A camera-sized photo with detail, as the phone sends them (about 1 MB as JPEG).
QByteArray photo(int seed)
{
    // A new QImage holds undefined pixels; the blocks below cover it exactly, 60 across and 40
    // down, so none of those remain. The seed shifts the colours: the top left block is (40, 0, 1)
    // for seed 1 and (80, 0, 2) for seed 2, so the four photos differ.
    QImage picture(3000, 2000, QImage::Format_RGB32);
    QPainter p(&picture);
    for (int y = 0; y < 2000; y += 50)
        for (int x = 0; x < 3000; x += 50)
            p.fillRect(x, y, 50, 50, QColor((x * 7 + seed * 40) % 256, (y * 5) % 256, (x + y + seed) % 256));
    // The painter has to let go of the picture before it is saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 90);
    return bytes;
}

void BM_CompleteOrderFourPhotos(benchmark::State& state)
{
    const QString file = g_folder + "/order.pdf";
    for (auto _ : state) {
        // A new printer for each pass, so its setup is part of the measured time. Every pass
        // writes to the same file name.
        QPrinter target(QPrinter::HighResolution);
        target.setOutputFormat(QPrinter::PdfFormat);
        target.setOutputFileName(file);
        if (!g_service->printCommandeComplete(&target, g_window, true, true)) {
            state.SkipWithError("PDF not written");
            return;
        }
        // No event loop runs between passes, so objects handed to deleteLater() would pile up.
        // They are freed here by hand, with the clock stopped.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
// Judged by wall-clock time: the main thread's CPU time would leave out any waiting and any work
// done in other threads.
BENCHMARK(BM_CompleteOrderFourPhotos)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MailCopy(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray pdf;
        if (!g_service->printArchiveForMail(g_service->ownPrinter(), g_window, &pdf, true, true)) {
            state.SkipWithError("mail copy not written");
            return;
        }
        benchmark::DoNotOptimize(pdf.size());
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MailCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    BenchCase::useOffscreenByDefault();
    QApplication app(argc, argv);
    chromalyneInitResources();
    BenchCase::quietMessages();
    BenchServer server;
    if (!server.ok())
        return 1;
    DbFixture& fx = server.fx();
    if (!BenchCase::writeGuides({"BenchA"})) {
        std::fprintf(stderr, "shade guides not written beside the benchmark\n");
        return 1;
    }
    QTemporaryDir folder;
    g_folder = folder.path();
    SQL_tools sql;
    societe company(&sql);
    company.login = "0000042";
    company.idCloud = 700;
    company.nom = "Cabinet Bench";
    utilisateur user(&sql);
    fx.clearLocal({"fiche", "utilisateur"});
    user.idUtilisateur = qint32(fx.insertLocal("utilisateur", {{"nom", "Bench"}, {"idCloud", 57}}));
    user.idCloud = 57;

    FicheSeed seed;
    // Ties the record to the user row just inserted, whatever id that row received.
    seed.idUser = uint(user.idUtilisateur);
    MeasurementParams params;
    params.noise = 25;
    params.storeContour = true;
    const MeasurementBuilder m(params);
    QVariantMap row = seed.localRow();
    row.insert("carte_dent", m.carteDent());
    row.insert("photo_dent", m.photoDent());
    row.insert("matrice_calibration", m.matriceCalibration());
    row.insert("typeContour", m.typeContour());
    row.insert("isIntensityLambdas", 1);
    const uint id = fx.insertLocal("fiche", row);

    printer service;
    fiche window(&sql, &user, &company, nullptr, &service);
    // This connect() takes the id of the record to open; it is not the signal and slot call of
    // QObject.
    if (!window.connect(id)) {
        std::fprintf(stderr, "record not opened\n");
        return 1;
    }
    window.constructData();
    window.buildFiche();
    // The photos are set on the open window directly, not through the inserted row.
    window.contexte1 = photo(1);
    window.contexte2 = photo(2);
    window.contexte3 = photo(3);
    window.contexte4 = photo(4);
    g_window = &window;
    g_service = &service;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
