// Contour records (typeContour, 8008 big-endian bytes) and what is drawn from them.
#include "fuzzsupport.h"

#include "analysistypes.h"
#include "image.h"

#include <QByteArray>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static image* analysis = new image();
    static Mask400* mask = new Mask400();
    const QByteArray record(reinterpret_cast<const char*>(data), int(size));
    resultSnake snake;
    analysis->unserializeResultSnake(&snake, record);
    if (snake.nbPixels > resultSnake::maxPixels)
        std::abort();
    // A record that was kept serialises back to what it was read from (bytes past 8008 and
    // the unused pixels aside).
    if (snake.nbPixels > 0 && size >= 8008) {
        const QByteArray again = analysis->serializeResultSnake(snake);
        if (again.left(8 + 4 * snake.nbPixels) != record.left(8 + 4 * snake.nbPixels))
            std::abort();
    }
    mask->fill(0);
    analysis->getSnakeMask(mask->rows(), &snake);
    quint8** zones = analysis->coupe1zonesV2(&snake);
    if (zones) {
        for (int x = 0; x < 400; ++x)
            delete[] zones[x];
        delete[] zones;
    }
    return 0;
}
