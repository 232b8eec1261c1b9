// Shade-guide files ("*.shade_TOVIK": qCompress of the guide text), as they come from the
// cloud or the shade folder, loaded in both formats with the alpha matrix applied after.
#include "fuzzsupport.h"

#include "shade_guide.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input.shade_TOVIK"));
    if (size < 1)
        return 0;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data) + 1, qint64(size) - 1);
    }
    const bool newFormat = data[0] & 1;
    shade_guide guide;
    const int result = guide.loadShadeGuide(path, newFormat);
    // Whatever the file, the count never exceeds what was loaded nor the bound.
    if (guide.nbShades > guide.loadedShades.size()
        || guide.loadedShades.size() != guide.shades.size()
        || guide.nbShades > shade_guide::MAX_SHADES
        || (result == 1 && guide.nbShades != guide.loadedShades.size()))
        std::abort();
    float m[7][6] = {};
    for (int k = 0; k < 6; ++k)
        m[k + 1][k] = 1.0f;
    m[0][2] = 3.5f;
    guide.enableAlphaOnShadeGuide(m, (data[0] & 2) != 0);
    guide.disableAlphaOnShadeGuide();
    for (int i = 0; i < guide.nbShades; ++i)
        (void)shade_guide::echelleCouleur(i);
    return 0;
}
