// Measurement blobs of a record (carte_dent: compressed spectral planes; photo_dent: compressed
// Bayer picture) and their decoding into planes, gum reference and picture.
#include "fuzzsupport.h"

#include "analysistypes.h"
#include "colortools.h"
#include "image.h"

#include <QByteArray>
#include <QImage>

#include <memory>
#include <vector>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static image* analysis = new image();
    static SpectralPlanes* planes = new SpectralPlanes();
    static Mask400* tooth = new Mask400();
    static Mask400* gum = new Mask400();
    if (size < 1)
        return 0;
    const QByteArray column(reinterpret_cast<const char*>(data) + 1, int(size) - 1);
    if (data[0] & 1) {
        // The picture, from the column and (a short or damaged blob) from the raw bytes.
        QByteArray photo = image::uncompressPhoto(column);
        std::unique_ptr<QImage>(analysis->getPicturefromBayer(&photo));
        QByteArray raw = column;
        std::unique_ptr<QImage>(analysis->getPicturefromBayer(&raw));
        return 0;
    }
    QByteArray blob = image::uncompressPlanes(column);
    if (blob.isEmpty())
        blob = column; // the decoders also take whatever bytes they are given
    (void)image::testLambdas(&blob);
    QList<quint16**> list = planes->list();
    image::extractLambdas(&blob, list);
    // A tooth in the middle, gum below it, as the masks of a decoded record would be (the
    // decoding only reads them).
    static const bool masksReady = [] {
        tooth->fill(0);
        gum->fill(255);
        for (int x = 150; x < 250; ++x)
            for (int y = 120; y < 280; ++y)
                tooth->at(x, y) = 255;
        for (int x = 250; x < 300; ++x)
            for (int y = 120; y < 280; ++y)
                gum->at(x, y) = 0;
        return true;
    }();
    (void)masksReady;
    resultSnake snake{};
    analysis->convertByteArraytoTabs(&blob, list, tooth->rows(), gum->rows(), &snake,
                                     (data[0] & 2) != 0);
    // L*a*b* of the whole picture with the default calibration.
    static std::vector<float> L(Analysis::Pixels), A(Analysis::Pixels), B(Analysis::Pixels);
    const quint16* p[6];
    for (int k = 0; k < 6; ++k)
        p[k] = planes->band(k).begin();
    ColorTools().spectrumToLab(p, Analysis::Pixels, L.data(), A.data(), B.data());
    return 0;
}
