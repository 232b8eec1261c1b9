// Discrete shade map pictures of a synthetic 400 x 400 measurement over a 16-shade guide.
// Goal: a nine-zone picture at block size 4 under 60 ms (both record formats).
#include <benchmark/benchmark.h>

#include "benchscene.h"
#include "fonts.h"
#include "image.h"
#include "resources_init.h"

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using benchscene::Bands;
using benchscene::Size;

struct ShadeMap
{
    quint8 cells[Size][Size];
};

struct Measurement : benchscene::Scene
{
    Measurement() : benchscene::Scene(true)
    {
        picture = QImage(Size, Size, QImage::Format_RGB32);
        picture.fill(qRgb(210, 200, 180));
    }

    std::unique_ptr<ShadeMap> map = std::make_unique<ShadeMap>();
    QImage picture;
};

void runPicture(benchmark::State &state, bool newFormat)
{
    Measurement m;
    const int nbZones = int(state.range(0));
    QImage result(Size, Size, QImage::Format_RGB32);
    for (auto _ : state) {
        const bool ok =
            m.analysis->carteTeinteDiscretes(m.map->cells, m.guide, nbZones, m.contour.get(), &m.picture, m.mask.data(),
                                             m.gum.data(), &result, m.list(), 4, newFormat, m.gumVector, m.coef.data());
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("a zone of the zoning has no pixel");
    }
}

void BM_DiscreteMapOldFormat(benchmark::State &state)
{
    runPicture(state, false);
}

void BM_DiscreteMapNewFormat(benchmark::State &state)
{
    runPicture(state, true);
}

} // namespace

// Nine zones (5) is the goal; one zone (0), three zones (2) and multi-zone (6) for comparison.
BENCHMARK(BM_DiscreteMapOldFormat)->Arg(5)->Arg(0)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscreteMapNewFormat)->Arg(5)->Arg(0)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Labels are painted with the application's fonts: a GUI application, offscreen by default.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    chromalyneInitResources();
    Fonts::registerApplicationFonts();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
