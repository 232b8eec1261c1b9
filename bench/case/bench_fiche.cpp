// The case window over the program's own database server, offscreen:
//  - opening a record with a stored contour to a usable window (goal under 1 s; the decoding
//    alone under 0.5 s), and with the automatic contour (goal under 3 s);
//  - one redraw of the shade map after a zone click, a guide change or a dial move (goal under
//    150 ms);
//  - the memory an open window holds (goal under 15 MB), measured in a process of its own.
// Run from the build tree:  QT_QPA_PLATFORM=offscreen bench/case_bench_fiche
#include "fiche.h"
#include "fiche_form.h"
#include "toothselectionwidget.h"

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

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTextCursor>
#include <QThread>
#include <QtConcurrent>

#include <cstdio>
#include <memory>

namespace {

// Asks the program for the memory measurement alone (what BM_MemoryPerWindow starts).
const char* const kMemoryProbe = "--memory-per-window";

DbFixture* g_fx = nullptr;
SQL_tools* g_sql = nullptr;
societe* g_company = nullptr;
utilisateur* g_user = nullptr;
uint g_stored = 0;
uint g_automatic = 0;

uint insertRecord(bool storedContour)
{
    FicheSeed seed;
    MeasurementParams params;
    params.noise = 25;
    params.storeContour = storedContour;
    const MeasurementBuilder m(params);
    QVariantMap row = seed.localRow();
    row.insert("carte_dent", m.carteDent());
    row.insert("photo_dent", m.photoDent());
    row.insert("matrice_calibration", m.matriceCalibration());
    row.insert("typeContour", m.typeContour());
    row.insert("isIntensityLambdas", 1);
    return g_fx->insertLocal("fiche", row);
}

std::unique_ptr<fiche> openWindow(uint id, bool* ok)
{
    auto w = std::make_unique<fiche>(g_sql, g_user, g_company, nullptr, nullptr);
    *ok = w->connect(id);
    if (!*ok)
        return w;
    w->loadingStartFiche(true);
    w->show();
    fiche* raw = w.get();
    QFuture<void> job = QtConcurrent::run([raw]() { raw->constructData(); });
    while (!job.isFinished()) {
        w->loadingIncFiche(1);
        QThread::msleep(1);
    }
    w->buildFiche();
    w->loadingStopFiche(true);
    w->resizeImages();
    QCoreApplication::processEvents();
    return w;
}

void BM_OpenWindow(benchmark::State& state)
{
    const uint id = state.range(0) ? g_stored : g_automatic;
    for (auto _ : state) {
        bool ok = false;
        auto w = openWindow(id, &ok);
        if (!ok) {
            state.SkipWithError("record not opened");
            return;
        }
        state.PauseTiming();
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWindow)->Arg(1)->Arg(0)->ArgNames({"storedContour"})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Decode(benchmark::State& state)
{
    auto w = std::make_unique<fiche>(g_sql, g_user, g_company, nullptr, nullptr);
    if (!w->connect(g_stored)) {
        state.SkipWithError("record not loaded");
        return;
    }
    for (auto _ : state)
        w->constructData();
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Redraw(benchmark::State& state)
{
    bool ok = false;
    auto w = openWindow(g_stored, &ok);
    if (!ok) {
        state.SkipWithError("record not opened");
        return;
    }
    const int what = int(state.range(0));
    QAction* guides[2] = {w->findChild<QAction*>("selectTeintier_0"), w->findChild<QAction*>("selectTeintier_1")};
    int turn = 0;
    w->ui->butMultizone->click();
    for (auto _ : state) {
        ++turn;
        switch (what) {
        case 0:
            (turn % 2 ? w->ui->but9zones : w->ui->butMultizone)->click();
            break;
        case 1:
            guides[turn % 2]->trigger();
            break;
        default:
            w->ui->dialAvgMultizone->setValue(1 + turn % 3);
            break;
        }
    }
}
BENCHMARK(BM_Redraw)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({"zone0_guide1_dial2"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One keystroke in the order note, or one click on the production chart, written to the
// record (goal under 5 ms).
void BM_NoteKeystroke(benchmark::State& state)
{
    bool ok = false;
    auto w = openWindow(g_stored, &ok);
    if (!ok) {
        state.SkipWithError("record not opened");
        return;
    }
    textEdit* note = w->ui->noteCommande;
    note->setReadOnly(false);
    note->setPlainText(QString());
    int turn = 0;
    for (auto _ : state) {
        if (++turn % 150 == 0) {
            state.PauseTiming();
            note->setPlainText(QString());
            state.ResumeTiming();
        }
        note->moveCursor(QTextCursor::End);
        note->insertPlainText(QStringLiteral("a"));
    }
}
BENCHMARK(BM_NoteKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToothClick(benchmark::State& state)
{
    bool ok = false;
    auto w = openWindow(g_stored, &ok);
    if (!ok) {
        state.SkipWithError("record not opened");
        return;
    }
    // Teeth after the first: a click appends or removes one without rebuilding the order.
    w->selectionDentsProduction->setSelectedTeeth({11});
    int turn = 0;
    for (auto _ : state) {
        const int tooth = 21 + (turn++ % 2);
        QList<int> teeth = w->selectionDentsProduction->getSelectedTeeth();
        if (teeth.contains(tooth))
            teeth.removeAll(tooth);
        else
            teeth.append(tooth);
        state.PauseTiming(); // the chart's own redraw
        w->selectionDentsProduction->setSelectedTeeth(teeth);
        state.ResumeTiming();
        w->updateToothNumbers(tooth, 1);
    }
}
BENCHMARK(BM_ToothClick)->Unit(benchmark::kMillisecond)->UseRealTime();

// One order preview job: the translucency map carried onto the production tooth and the
// preview built, as a radio button or a tooth click runs it (goal under 300 ms).
void BM_PreviewJob(benchmark::State& state)
{
    bool ok = false;
    auto w = openWindow(g_stored, &ok);
    if (!ok || w->dentProduction == 0 || w->dentReference == 0) {
        state.SkipWithError("record without both teeth");
        return;
    }
    for (auto _ : state)
        w->setCommande();
}
BENCHMARK(BM_PreviewJob)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pointer move of the shade-difference tool over the tooth (goal under 15 ms), and one
// step of the brightness slider (goal under 30 ms).
void BM_ShadeDifferenceMove(benchmark::State& state)
{
    bool ok = false;
    auto w = openWindow(g_stored, &ok);
    if (!ok) {
        state.SkipWithError("record not opened");
        return;
    }
    w->ui->toolBox->setCurrentIndex(0);
    w->ui->butEcartsTeinte->click();
    QWidget* view = w->ui->imageCommande->viewport();
    int turn = 0;
    for (auto _ : state) {
        const QPoint at(180 + (turn++ % 40), 200);
        QMouseEvent e(QEvent::MouseMove, QPointF(at), view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    }
}
BENCHMARK(BM_ShadeDifferenceMove)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BrightnessStep(benchmark::State& state)
{
    bool ok = false;
    auto w = openWindow(g_stored, &ok);
    if (!ok) {
        state.SkipWithError("record not opened");
        return;
    }
    w->ui->butAnalyseBlWh->click();
    int turn = 0;
    for (auto _ : state)
        w->ui->hsLuminosite->setValue(40 + (turn++ % 20));
}
BENCHMARK(BM_BrightnessStep)->Unit(benchmark::kMillisecond)->UseRealTime();

long residentKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// The growth of the resident memory per window opened, after one window has warmed every lazy
// allocation; negative when a window did not open.
double memoryPerWindowMb()
{
    constexpr int kWindows = 4;
    std::vector<std::unique_ptr<fiche>> windows;
    bool ok = false;
    windows.push_back(openWindow(g_stored, &ok));
    const long before = residentKb();
    for (int i = 0; i < kWindows && ok; ++i)
        windows.push_back(openWindow(g_stored, &ok));
    const long after = residentKb();
    windows.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ok ? double(after - before) / 1024.0 / kWindows : -1;
}

// Measured in a fresh process of this program: here the windows of the benchmarks before
// leave freed memory behind that new windows reuse, and the figure would depend on them.
void BM_MemoryPerWindow(benchmark::State& state)
{
    double perWindowMb = 0;
    for (auto _ : state) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kMemoryProbe)});
        const bool finished = probe.waitForFinished(600000);
        const QList<QByteArray> words = probe.readAllStandardOutput().simplified().split(' ');
        if (!finished || probe.exitCode() != 0 || words.size() != 2 || words[0] != "MB_per_window") {
            state.SkipWithError("the measuring process failed");
            return;
        }
        perWindowMb = words[1].toDouble();
    }
    state.counters["MB_per_window"] = perWindowMb;
}
BENCHMARK(BM_MemoryPerWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const bool memoryProbe = argc == 2 && qstrcmp(argv[1], kMemoryProbe) == 0;
    BenchCase::useOffscreenByDefault();
    QApplication app(argc, argv);
    chromalyneInitResources();
    BenchCase::quietMessages();
    BenchServer server;
    if (!server.ok())
        return 1;
    DbFixture& fx = server.fx();
    if (!BenchCase::writeGuides({"BenchA", "BenchB"})) {
        std::fprintf(stderr, "shade guides not written beside the benchmark\n");
        return 1;
    }
    SQL_tools sql;
    societe company(&sql);
    company.login = "0000042";
    company.idCloud = 700;
    utilisateur user(&sql);
    fx.clearLocal({"fiche", "utilisateur"});
    user.idUtilisateur = qint32(fx.insertLocal("utilisateur", {{"nom", "Bench"}, {"idCloud", 57}}));
    user.idCloud = 57;
    g_fx = &fx;
    g_sql = &sql;
    g_company = &company;
    g_user = &user;
    g_stored = insertRecord(true);
    g_automatic = insertRecord(false);

    if (memoryProbe) {
        const double mb = memoryPerWindowMb();
        if (mb < 0) {
            std::fprintf(stderr, "record not opened\n");
            return 1;
        }
        std::printf("MB_per_window %.3f\n", mb);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
