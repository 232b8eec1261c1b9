// The shade comparator on the program's own database server: loading one case into a
// comparator record (goal: under 1 s), one zone's colour values (goal: under 20 ms) and a
// three-page report, its dialogs answered at once (goal: under 3 s).
// Run from the build tree:
//   bench/comparator_bench_comparator
#include <comparatordialog.h>
#include <dbfixture.h>
#include <fichefixture.h>
#include <image.h>
#include <measurementbuilder.h>
#include <modalcloser.h>
#include <sql_tools.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

namespace {

// Set by main() before the benchmarks run and the two pointers cleared afterwards, since they
// point at its locals. A g_case of 0 means that no case was inserted.
DbFixture* g_fx = nullptr;
SQL_tools* g_sql = nullptr;
uint g_case = 0;

QVariantMap caseRow()
{
    // One builder supplies the four measurement values below, so they stem from the same
    // parameters. They replace whatever the seed row holds under those names.
    MeasurementParams p;
    p.noise = 30;
    const MeasurementBuilder m(p);
    QVariantMap row = FicheSeed().localRow();
    row["carte_dent"] = m.carteDent();
    row["photo_dent"] = m.photoDent();
    row["matrice_calibration"] = m.matriceCalibration();
    row["typeContour"] = m.typeContour();
    return row;
}

void BM_LoadCase(benchmark::State& state)
{
    ComparatorDialog dlg(nullptr, g_sql, {});
    // The dialog lives on the stack, so Qt must not delete it when it closes.
    dlg.setAttribute(Qt::WA_DeleteOnClose, false);
    for (auto _ : state) {
        // Each pass fills a new record and releases it again, so initFile() and deinitFile() are
        // part of the measured time.
        FileInfoStruct file;
        dlg.initFile(file);
        if (!g_sql->loadFileDataComparator(g_case, file.data, {}))
            state.SkipWithError("the case did not load");
        dlg.deinitFile(file);
    }
}
BENCHMARK(BM_LoadCase)->Unit(benchmark::kMillisecond)->UseRealTime();

// The largest zone: the 125-pixel global zone.
void BM_ZoneValues(benchmark::State& state)
{
    ComparatorDialog dlg(nullptr, g_sql, {g_case});
    dlg.setAttribute(Qt::WA_DeleteOnClose, false);
    // value(0) returns a default entry when the list is empty, where indexing would not be
    // allowed. The reference keeps the returned copy alive until the function ends.
    const FileInfoStruct& file = dlg.compareFiles().value(0);
    if (!file.scene) {
        state.SkipWithError("the case did not load");
        return;
    }
    auto* zone = new QGraphicsEllipseItem(0, 0, 125, 125);
    zone->setPen(QPen(QBrush(Qt::red), 2));
    zone->setData(Qt::UserRole, QStringLiteral("Global"));
    // The ellipse starts at 0, 0 in its own coordinates, so this position is its top left corner:
    // it spans 138 to 263 both ways, with its centre at 200.5.
    zone->setPos(138, 138);
    // The scene takes ownership of the zone, so it is not deleted here.
    file.scene->addItem(zone);
    for (auto _ : state)
        benchmark::DoNotOptimize(dlg.calculateZonesValues(file.data, {zone}));
}
BENCHMARK(BM_ZoneValues)->Unit(benchmark::kMillisecond)->UseRealTime();

// Swallows the desktop's "open the report".
class UrlSink : public QObject
{
    Q_OBJECT
public slots:
    // setUrlHandler() finds this slot by its name, given as text, so renaming it would only show
    // at run time.
    void open(const QUrl&) {}
};

void BM_ThreePageReport(benchmark::State& state)
{
    ComparatorDialog dlg(nullptr, g_sql, {g_case, g_case, g_case});
    dlg.setAttribute(Qt::WA_DeleteOnClose, false);
    // Clicked once before the loop, so switching the tool on is not timed.
    dlg.findChild<QToolButton*>(QStringLiteral("qtbThreeZonesTool"))->click();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/report.pdf");
    UrlSink sink;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
    for (auto _ : state) {
        // With the old report gone, the file found after the click must come from this pass.
        QFile::remove(path);
        ModalCloser closer;
        // The answers are queued before the click, because the click does not return while a modal
        // dialog waits. This one fills in and accepts a text input dialog and returns false for
        // any other widget.
        closer.handleNext([](QWidget* w) {
            auto* input = qobject_cast<QInputDialog*>(w);
            if (!input)
                return false;
            input->setTextValue(QStringLiteral("Jean Dupont"));
            input->accept();
            return true;
        });
        closer.selectFileNext(path);
        dlg.findChild<QToolButton*>(QStringLiteral("qtbPrintReport"))->click();
        if (!QFile::exists(path) || closer.unexpectedCount() != 0)
            state.SkipWithError("no report written");
    }
    // The handler must be removed before sink goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}
BENCHMARK(BM_ThreePageReport)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, which is when Qt reads it; it replaces any value
    // from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QString zip = QCoreApplication::applicationDirPath() + QStringLiteral("/BDD.zip");
    // Copied only if absent, and before DbFixture is constructed.
    if (!QFile::exists(zip))
        QFile::copy(QStringLiteral(CHROMALYNE_BINARY_DIR "/bin/BDD.zip"), zip);
    DbFixture fx;
    if (!fx.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(fx.error()));
        return 1;
    }
    // Declared after the fixture, so it is destroyed before it.
    SQL_tools sql;
    g_fx = &fx;
    g_sql = &sql;
    fx.clearLocal({"fiche"});
    g_case = fx.insertLocal("fiche", caseRow());
    if (!g_case) {
        std::fprintf(stderr, "seeding failed: %s\n", qPrintable(fx.lastError()));
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    g_sql = nullptr;
    g_fx = nullptr;
    return 0;
}

#include "bench_comparator.moc"
