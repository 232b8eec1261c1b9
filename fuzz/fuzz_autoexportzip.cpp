// The zip an accepted order is exported to: its name made of the practice's name, the patient's
// names and the lab's order number, all from the cloud row. It stays one file of the folder.
#include "fuzzsupport.h"

#include "hueward.h"
#include "tovik_globals.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data), int(size)).split('\0');
    QString practice = QString::fromUtf8(parts.value(1));
    QString patient = QString::fromUtf8(parts.value(2));
    QString number = QString::fromUtf8(parts.value(3));
    const uint id = size > 0 ? uint(data[0]) * 4099u : 0u;
    // Flag 1 of byte 0: the plain name is taken, as when the practice sends a second order.
    QFile taken(Hueward::autoExportZipPath(folder.path(), practice, patient, number, id));
    const bool isTaken = size > 0 && (data[0] & 1) && taken.open(QIODevice::WriteOnly);
    taken.close();
    const QString path = Hueward::autoExportZipPath(folder.path(), practice, patient, number, id);
    if (isTaken)
        taken.remove();

    // One file right inside the folder, whatever the names hold.
    if (!path.startsWith(folder.path() + QLatin1Char('/')))
        std::abort();
    const QString file = path.mid(folder.path().size() + 1);
    if (file.contains(QLatin1Char('/')) || file == QLatin1String(".")
        || file == QLatin1String(".."))
        std::abort();
    for (int i = 0; i < file.size(); ++i) {
        const QChar c = file.at(i);
        if ((c.isHighSurrogate() && !(i + 1 < file.size() && file.at(i + 1).isLowSurrogate()))
            || (c.isLowSurrogate() && !(i > 0 && file.at(i - 1).isHighSurrogate())))
            std::abort();
    }
    // The names as cleaned, then the cloud id when the plain name is taken.
    Tovik_Globals::removeUnwantedCharacters(practice);
    Tovik_Globals::removeUnwantedCharacters(patient);
    Tovik_Globals::removeUnwantedCharacters(number);
    const QString plain =
        practice + QStringLiteral(" - ") + patient + QStringLiteral(" - ") + number;
    const QString expected =
        isTaken ? plain + QStringLiteral(" - ") + QString::number(id) + QStringLiteral(".zip")
                : plain + QStringLiteral(".zip");
    if (file != expected)
        std::abort();
    return 0;
}
