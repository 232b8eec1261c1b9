// Client and photo names of the mobile app's uploads, which become a folder and file names in
// the mobile-data folder: any UTF-16 (unpaired surrogates included), and UTF-8 as it arrives.
#include "fuzzsupport.h"

#include "mobileappserver.h"
#include "safepath.h"

#include <QDateTime>
#include <QString>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

namespace {

void check(const QString& name)
{
    const QString fallback = QStringLiteral("Telephone");
    const QString clean = MobileAppServer::cleanPeerName(name, fallback);
    if (!SafePath::isSafeName(clean) || clean.size() > MobileAppServer::MAX_NAME_CHARS)
        std::abort();
    for (int i = 0; i < clean.size(); ++i) {
        const QChar c = clean.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            std::abort();
        // Paired surrogates only: the file-name encoding drops a lone one.
        if (c.isHighSurrogate() && !(i + 1 < clean.size() && clean.at(i + 1).isLowSurrogate()))
            std::abort();
        if (c.isLowSurrogate() && !(i > 0 && clean.at(i - 1).isHighSurrogate()))
            std::abort();
    }
    // The folder of the upload and a photo in it stay inside the mobile-data folder.
    static const QString base = QStringLiteral("/nonexistent/MobileData");
    const QString folderName =
        clean + QLatin1Char(' ')
        + QDateTime(QDate(2024, 4, 2), QTime(9, 30)).toString(QStringLiteral("hh.mm-dd.MM.yyyy"));
    const auto folder = SafePath::join(base, folderName);
    if (!folder || !SafePath::join(*folder, clean + QStringLiteral(".jpg")))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check(QString(reinterpret_cast<const QChar*>(data), int(size / 2)));
    check(QString::fromUtf8(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}
