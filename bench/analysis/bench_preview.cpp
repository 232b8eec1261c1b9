// One order preview of a synthetic 400 x 400 measurement over a 16-shade guide, at each
// requirement level and in both record formats. Goal: under 100 ms for one preview.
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

struct Map
{
    quint8 cells[Size][Size];
};

struct Measurement : benchscene::Scene
{
    explicit Measurement(bool newFormat) : benchscene::Scene(newFormat)
    {
        // A translucency picture with greys inside the tooth, as the case window hands over.
        translu = QImage(Size, Size, QImage::Format_RGB32);
        translu.fill(qRgb(0, 0, 255));
        for (int x = 100; x < 300; ++x)
            for (int y = 40; y < 360; ++y)
                translu.setPixel(x, y, (x + y) % 7 == 0 ? qRgb(80, 80, 80) : qRgb(255, 255, 255));
    }

    std::unique_ptr<Map> zones = std::make_unique<Map>();
    std::unique_ptr<Map> shades = std::make_unique<Map>();
    std::unique_ptr<Map> shadeMap = std::make_unique<Map>();
    QImage translu;
};

void runPreview(benchmark::State &state, bool newFormat)
{
    Measurement m(newFormat);
    const quint8 level = quint8(state.range(0));
    for (auto _ : state) {
        QImage preview = m.analysis->buildPreviewImage(
            11, level, 255, m.guide, m.contour.get(), m.mask.data(), m.gum.data(), &m.translu, m.list(), m.zones->cells,
            m.shades->cells, m.shadeMap->cells, 2, newFormat, m.gumVector, m.coef.data());
        benchmark::DoNotOptimize(preview);
        if (preview.size() != QSize(Size, Size))
            state.SkipWithError("no preview");
    }
}

void BM_PreviewOldFormat(benchmark::State &state)
{
    runPreview(state, false);
}

void BM_PreviewNewFormat(benchmark::State &state)
{
    runPreview(state, true);
}

} // namespace

// Nine zones (level 2) is the heaviest; levels 0 and 1 for comparison.
BENCHMARK(BM_PreviewOldFormat)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewNewFormat)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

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
