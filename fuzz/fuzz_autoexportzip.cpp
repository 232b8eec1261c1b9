// The zip an accepted order is exported to: its name made of the practice's name, the patient's
// names and the lab's order number, all from the cloud row. It stays one file of the folder.
#include "fuzzsupport.h"

#include "hueward.h"
#include "safepath.h"
#include "tovik_globals.h"

#include <QByteArray>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QTemporaryDir folder;
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data), int(size)).split('\0');
    QString practice = QString::fromUtf8(parts.value(1));
    QString patient = QString::fromUtf8(parts.value(2));
    QString number = QString::fromUtf8(parts.value(3));
    const QString names[3] = {practice, patient, number};
    const uint id = size > 0 ? uint(data[0]) * 4099u : 0u;
    Tovik_Globals::removeUnwantedCharacters(practice);
    Tovik_Globals::removeUnwantedCharacters(patient);
    Tovik_Globals::removeUnwantedCharacters(number);
    const QString stem = QStringLiteral("%1 - %2 - %3").arg(practice, patient, number);
    // The first order takes the plain name; a second one with the same names the cloud id's.
    const QString expected[2] = {SafePath::fittedName(stem, QStringLiteral(".zip")),
                                 SafePath::fittedName(stem, QStringLiteral(" - %1.zip").arg(id))};
    QString taken;
    for (const QString& name : expected) {
        const QString path =
            Hueward::autoExportZipPath(folder.path(), names[0], names[1], names[2], id);
        // A name the file system cannot take as it is (not encodable in the locale) gives none.
        if (!SafePath::isSafeName(name)) {
            if (!path.isEmpty())
                std::abort();
            return 0;
        }
        // One new file right inside the folder, whatever the names hold.
        if (path == taken || !path.startsWith(folder.path() + QLatin1Char('/'))
            || !QFileInfo(path).isFile())
            std::abort();
        const QString file = path.mid(folder.path().size() + 1);
        if (file != name || file.contains(QLatin1Char('/')) || file.toUtf8().size() > 255)
            std::abort();
        for (int i = 0; i < file.size(); ++i) {
            const QChar c = file.at(i);
            if (c.category() == QChar::Other_Control
                || (c.isHighSurrogate()
                    && !(i + 1 < file.size() && file.at(i + 1).isLowSurrogate()))
                || (c.isLowSurrogate() && !(i > 0 && file.at(i - 1).isHighSurrogate())))
                std::abort();
        }
        taken = path;
    }
    return 0;
}
