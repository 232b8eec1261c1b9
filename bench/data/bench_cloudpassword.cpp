#include <cloudpassword.h>

#include <benchmark/benchmark.h>

// Cost of deriving the cloud account password, paid at every cloud connection.
static void BM_DeriveCloudPassword(benchmark::State& state)
{
    const QString password = QString(int(state.range(0)), QChar('k'));
    for (auto _ : state)
        benchmark::DoNotOptimize(CloudPassword::derive(password));
}
BENCHMARK(BM_DeriveCloudPassword)->Arg(8)->Arg(64);

BENCHMARK_MAIN();
