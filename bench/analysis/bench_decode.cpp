// Decoding of one case record on the synthetic measurement, as a case window loads it (goal:
// the whole decoding under 250 ms with a stored contour), with the column decoding alone and
// the comparator's form beside it.
#include "image.h"
#include "measurementbuilder.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QtGlobal>

#include <memory>

namespace {

void silence(QtMsgType, const QMessageLogContext &, const QString &) {}

const MeasurementColumns &record(bool storedContour)
{
    static const MeasurementColumns stored = MeasurementBuilder().columns();
    static const MeasurementColumns automatic = [] {
        MeasurementParams p;
        p.storeContour = false;
        return MeasurementBuilder(p).columns();
    }();
    return storedContour ? stored : automatic;
}

// Uncompressing, testing and splitting the columns: planes, camera picture, contour record.
void BM_DecodeColumns(benchmark::State &state)
{
    const MeasurementColumns &columns = record(true);
    image img;
    SpectralPlanes planes;
    for (auto _ : state) {
        QByteArray planesBlob = image::uncompressPlanes(columns.carteDent);
        QByteArray photoBlob = image::uncompressPhoto(columns.photoDent);
        benchmark::DoNotOptimize(image::testLambdas(&planesBlob));
        image::extractLambdas(&planesBlob, planes.list());
        std::unique_ptr<QImage> picture(img.getPicturefromBayer(&photoBlob));
        resultSnake contour;
        img.unserializeResultSnake(&contour, columns.typeContour);
        benchmark::DoNotOptimize(contour);
    }
}
BENCHMARK(BM_DecodeColumns)->Unit(benchmark::kMillisecond);

void decodeWith(benchmark::State &state, bool storedContour, image::DecodeMode mode)
{
    qInstallMessageHandler(silence);
    const MeasurementColumns &columns = record(storedContour);
    image img;
    auto decoded = std::make_unique<DecodedMeasurement>();
    for (auto _ : state) {
        img.decodeMeasurement(columns, decoded.get(), mode);
        benchmark::DoNotOptimize(decoded->contour.nbPixels);
    }
    state.counters["contour"] = decoded->contour.nbPixels;
    qInstallMessageHandler(nullptr);
}

void BM_DecodeRecord(benchmark::State &state)
{
    decodeWith(state, true, image::DecodeMode::CaseWindow);
}
BENCHMARK(BM_DecodeRecord)->Unit(benchmark::kMillisecond);

void BM_DecodeRecordAutomaticContour(benchmark::State &state)
{
    decodeWith(state, false, image::DecodeMode::CaseWindow);
}
BENCHMARK(BM_DecodeRecordAutomaticContour)->Unit(benchmark::kMillisecond);

void BM_DecodeForComparator(benchmark::State &state)
{
    decodeWith(state, true, image::DecodeMode::Comparator);
}
BENCHMARK(BM_DecodeForComparator)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The legends draw text, which needs the GUI application (offscreen is enough).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
