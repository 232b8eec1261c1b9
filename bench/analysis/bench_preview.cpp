// One order preview of a synthetic 400 x 400 measurement over a 16-shade guide, at each
// requirement level and in both record formats. Goal: under 100 ms for one preview.
#include <benchmark/benchmark.h>

#include "fonts.h"
#include "image.h"
#include "resources_init.h"

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int Size = 400;
constexpr int Bands = 6;

template<typename T>
struct Rows
{
    explicit Rows(T fill = T()) : cells(std::size_t(Size) * Size, fill), rows(Size)
    {
        for (int x = 0; x < Size; ++x)
            rows[std::size_t(x)] = cells.data() + std::ptrdiff_t(x) * Size;
    }
    T **data() { return rows.data(); }
    std::vector<T> cells;
    std::vector<T *> rows;
};

struct Map
{
    quint8 cells[Size][Size];
};

struct Measurement
{
    explicit Measurement(bool newFormat)
        : mask(0), gum(255), coef(0), planes(Bands), contour(std::make_unique<resultSnake>())
    {
        // A 160 x 240 tooth with the gum at its small-y end; its spectrum drifts along both axes.
        const int x0 = 120, y0 = 80, x1 = 280, y1 = 320;
        for (int x = 0; x < Size; ++x) {
            for (int y = 0; y < Size; ++y) {
                const bool tooth = x >= x0 && x <= x1 && y >= y0 && y <= y1;
                mask.data()[x][y] = tooth ? 255 : 0;
                if (y <= y0)
                    gum.data()[x][y] = 0;
                coef.data()[x][y] = tooth ? std::max(0, 140 - (y - y0)) * 50 : 0;
                for (int k = 0; k < Bands; ++k)
                    planes[std::size_t(k)].data()[x][y] =
                        quint16(tooth ? 1200 + 150 * k + (x * (k + 1)) / 3 - y / 4 : 40 + k);
            }
        }
        std::fill_n(reinterpret_cast<char *>(contour.get()), sizeof(resultSnake), 0);
        int n = 0;
        auto add = [&](int x, int y) { contour->points[n++] = {quint16(x), quint16(y)}; };
        for (int y = y0; y < y1; ++y)
            add(x0, y);
        for (int x = x0; x < x1; ++x)
            add(x, y1);
        for (int y = y1; y > y0; --y)
            add(x1, y);
        for (int x = x1; x > x0; --x)
            add(x, y0);
        contour->nbPixels = quint16(n);

        for (auto &column : analysis->carteDistanceGencive)
            std::fill(std::begin(column), std::end(column), 0);
        for (int i = 0; i < 16; ++i) {
            shade_entry e;
            e.name = QStringLiteral("S%1").arg(i);
            qint64 sum = 0;
            for (int k = 0; k < Bands; ++k) {
                e.rawChannels[k] = 1250 + 150 * k + 25 * i * (k + 1);
                sum += e.rawChannels[k];
            }
            for (int k = 0; k < Bands; ++k)
                e.channels[k] = newFormat ? int(e.rawChannels[k] * 6000 / sum) : e.rawChannels[k];
            guide.shades << e;
        }
        guide.loadedShades = guide.shades;
        guide.nbShades = guide.shades.size();
        guide.name = QStringLiteral("Bench");
        guide.newFormat = newFormat;

        // A translucency picture with greys inside the tooth, as the case window hands over.
        translu = QImage(Size, Size, QImage::Format_RGB32);
        translu.fill(qRgb(0, 0, 255));
        for (int x = 100; x < 300; ++x)
            for (int y = 40; y < 360; ++y)
                translu.setPixel(x, y, (x + y) % 7 == 0 ? qRgb(80, 80, 80) : qRgb(255, 255, 255));
    }

    QList<quint16 **> list()
    {
        QList<quint16 **> l;
        for (auto &p : planes)
            l << p.data();
        return l;
    }

    std::unique_ptr<image> analysis = std::make_unique<image>();
    Rows<quint8> mask, gum;
    Rows<int> coef;
    std::vector<Rows<quint16>> planes;
    std::unique_ptr<resultSnake> contour;
    std::unique_ptr<Map> zones = std::make_unique<Map>();
    std::unique_ptr<Map> shades = std::make_unique<Map>();
    std::unique_ptr<Map> shadeMap = std::make_unique<Map>();
    int gumVector[Bands] = {2100, 2300, 2500, 2600, 3000, 3200};
    shade_guide guide;
    QImage translu;
};

void runPreview(benchmark::State &state, bool newFormat)
{
    Measurement m(newFormat);
    const quint8 level = quint8(state.range(0));
    for (auto _ : state) {
        QImage preview = m.analysis->buildPreviewImage(11, level, 255, m.guide, m.contour.get(), m.mask.data(),
                                                       m.gum.data(), &m.translu, m.list(), m.zones->cells,
                                                       m.shades->cells, m.shadeMap->cells, 2, newFormat,
                                                       m.gumVector, m.coef.data());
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
