// Processing one downloaded record: unpacking the seven planes, interleaving the bands,
// compressing both pictures and storing the case in the program's own database server.
// Goals: under 0.5 s and under 12 MB of transient memory (counter "peak_MB", measured by the
// allocator wrapper below; build without sanitizers for this figure). Run from the build tree:
//   bench/devices_bench_record
#include <benchserver.h>
#include <devicerecord.h>
#include <simrecord.h>
#include <sql_tools.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

#if !defined(__SANITIZE_ADDRESS__)
// Every heap block is counted by its usable size; the peak over the processing is the figure.
namespace {
std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};
void counted(void* p, bool add)
{
    if (!p)
        return;
    const long long n = static_cast<long long>(malloc_usable_size(p));
    const long long now = add ? (g_current += n) : (g_current -= n);
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
} // namespace
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    counted(p, true);
    return p;
}
void* calloc(size_t a, size_t b)
{
    void* p = __libc_calloc(a, b);
    counted(p, true);
    return p;
}
void* realloc(void* old, size_t n)
{
    counted(old, false);
    void* p = __libc_realloc(old, n);
    counted(p, true);
    return p;
}
void free(void* p)
{
    counted(p, false);
    __libc_free(p);
}
}
#define MEMORY_COUNTED 1
#endif

namespace {

DbFixture* g_fx = nullptr;
SQL_tools* g_sql = nullptr;

void BM_ProcessRecord(benchmark::State& state)
{
    const SimRecord rec = SimRecord::synthetic(11, true);
    QByteArray packed[7];
    const unsigned char* planes[7];
    for (int p = 0; p < 7; ++p) {
        packed[p] = rec.packedPlane(p);
        planes[p] = reinterpret_cast<const unsigned char*>(packed[p].constData());
    }
    const devicerecord::Owner owner{1, 501, QStringLiteral("Cabinet"), 101};
    double peakMb = 0;
    for (auto _ : state) {
#ifdef MEMORY_COUNTED
        const long long base = g_current.load();
        g_peak = base;
#endif
        devicerecord::Acquisition acq;
        acq.patient = rec.patient;
        acq.newFormat = true;
        acq.created = QDateTime::currentDateTimeUtc();
        acq.matriceCalibration = rec.alpha + rec.calibration;
        bool plausible = false;
        devicerecord::unpackAndBuild(planes, acq, &plausible);
        const uint id = plausible ? devicerecord::store(g_sql, acq, owner) : 0;
        if (id == 0)
            state.SkipWithError("the record was not stored");
#ifdef MEMORY_COUNTED
        peakMb = qMax(peakMb, (g_peak.load() - base) / (1024.0 * 1024.0));
#endif
    }
    state.counters["peak_MB"] = peakMb;
    g_fx->clearLocal({"fiche"});
}
BENCHMARK(BM_ProcessRecord)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchServer server;
    if (!server.ok())
        return 1;
    DbFixture& fx = server.fx();
    SQL_tools sql;
    g_fx = &fx;
    g_sql = &sql;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
