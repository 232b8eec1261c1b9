// Continuous shade maps of a synthetic 400 x 400 measurement over a 16-shade guide.
// Goals: blocks of 4 under 20 ms, blocks of 1 under 250 ms.
#include <benchmark/benchmark.h>

#include "benchscene.h"
#include "image.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Analysis::Size;
constexpr int Bands = 6;

// The cell buffers get their final size in the initialiser list and the row pointers are taken
// only afterwards, since resizing a buffer later would leave its pointers dangling.
struct Measurement
{
    Measurement()
        : cells(Bands, std::vector<quint16>(std::size_t(Size) * Size))
        , rows(Bands, std::vector<quint16 *>(Size))
        , coefCells(std::size_t(Size) * Size)
        , coefRows(Size)
    {
        for (int x = 0; x < Size; ++x) {
            coefRows[std::size_t(x)] = coefCells.data() + std::ptrdiff_t(x) * Size;
            for (int k = 0; k < Bands; ++k)
                rows[std::size_t(k)][std::size_t(x)] = cells[std::size_t(k)].data() + std::ptrdiff_t(x) * Size;
        }
        // An elliptic tooth whose spectrum drifts from the gum end to the incisal end, on a dark
        // background; the gum coefficient grows toward the gum end.
        for (int x = 0; x < Size; ++x) {
            for (int y = 0; y < Size; ++y) {
                const int dx = x - 200, dy = y - 200;
                // Divided by 90,000 this is an ellipse with half-axes of 150 in x and 100 in y, so
                // along y = 200 the tooth runs from x = 51 to 349.
                const bool tooth = dx * dx * 4 + dy * dy * 9 < 150 * 150 * 4;
                for (int k = 0; k < Bands; ++k) {
                    // At the centre (200, 200) band 0 gets 1200 + 66 - 50 = 1216 and band 5 gets
                    // 1950 + 400 - 50 = 2300. The slope in x grows with the band, so the spectrum
                    // changes shape along the tooth, not just brightness.
                    const int v = tooth ? 1200 + 150 * k + (x * (k + 1)) / 3 - y / 4 : 40 + k;
                    rows[std::size_t(k)][std::size_t(x)][y] = quint16(v);
                }
                // The value falls from 249 * 40 = 9960 at x = 51 to 0 at x = 300, and max stops it
                // going negative beyond.
                coefRows[std::size_t(x)][y] = tooth ? std::max(0, 300 - x) * 40 : 0;
            }
        }
        // Distances fall from 160 at x = 0 to 0 at x = 160. Over the tooth they are at most 109,
        // below the 141 entries of each table filled next.
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y)
                analysis->carteDistanceGencive[x][y] = x < 200 ? std::max(0, 160 - x) : 0;
        for (QVector<int> *t : {&analysis->tableGencive1, &analysis->tableGencive2, &analysis->tableGencive3,
                                &analysis->tableGencive4, &analysis->tableGencive5, &analysis->tableGencive6}) {
            // Clearing first leaves exactly 141 entries whatever the table held: 920 at d = 0, 960
            // at d = 70, 1000 at d = 140.
            t->clear();
            for (int d = 0; d < 141; ++d)
                *t << 920 + (d * 80) / 140;
        }
        analysis->referenceGencive = {2100, 2300, 2500, 2600, 3000, 3200};

        // Shades spread over the tooth's range, normalised and raw.
        guide = benchscene::makeGuide(true);
    }

    // The list borrows the row tables in band order, so it is valid only while this object lives.
    QList<quint16 **> planes()
    {
        QList<quint16 **> l;
        for (auto &r : rows)
            l << r.data();
        return l;
    }

    std::vector<std::vector<quint16>> cells;
    std::vector<std::vector<quint16 *>> rows;
    std::vector<int> coefCells;
    std::vector<int *> coefRows;
    int gum[Bands] = {2100, 2300, 2500, 2600, 3000, 3200};
    shade_guide guide;
    std::unique_ptr<image> analysis = std::make_unique<image>();
    quint8 map[Size][Size];
};

void BM_ShadeMapIntensity(benchmark::State &state)
{
    auto m = std::make_unique<Measurement>();
    const int blockSize = int(state.range(0));
    for (auto _ : state) {
        m->analysis->getCarteTeinteIntensity(m->map, blockSize, m->guide, m->planes(), m->gum, m->coefRows.data());
        benchmark::DoNotOptimize(m->map);
        // Forces the map's writes to count as observed, so the compiler cannot drop a pass.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShadeMapIntensity)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ShadeMapOldFormat(benchmark::State &state)
{
    auto m = std::make_unique<Measurement>();
    m->guide.newFormat = false;
    const int blockSize = int(state.range(0));
    for (auto _ : state) {
        m->analysis->getCarteTeinte(m->map, blockSize, m->guide, m->planes());
        benchmark::DoNotOptimize(m->map);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShadeMapOldFormat)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
