// The laboratory's preference text as the cloud hands it back ("key:value" items joined by
// ";", the folder value with its ":" and ";" replaced); any UTF-16, unpaired surrogates
// included. One reader serves every place that reads the text.
#include "fuzzsupport.h"

#include "labpreferences.h"

#include <QString>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text(reinterpret_cast<const QChar*>(data), int(size / 2));
    const QList<QPair<QString, QString>> items = LabPreferences::items(text);
    for (const auto& kv : items) {
        // A key and a value are fields of one item: never a separator inside.
        if (kv.first.contains(QLatin1Char(';')) || kv.first.contains(QLatin1Char(':'))
            || kv.second.contains(QLatin1Char(';')) || kv.second.contains(QLatin1Char(':')))
            std::abort();
        // Every item read is found again by the flag test.
        if (!LabPreferences::has(text, kv.first, kv.second))
            std::abort();
        (void)LabPreferences::folderOfStored(kv.second);
    }
    // Any folder written reads back as itself, the last item of the text.
    if (!text.contains(QChar(0x0001)) && !text.contains(QChar(0x0002))) {
        const QString stored = QStringLiteral("prefAge:needed;prefAutoAcceptFolder:")
                               + LabPreferences::storedFolder(text);
        const QList<QPair<QString, QString>> back = LabPreferences::items(stored);
        if (back.size() != 2 || back.last().first != QLatin1String("prefAutoAcceptFolder")
            || LabPreferences::folderOfStored(back.last().second) != text)
            std::abort();
    }
    return 0;
}
