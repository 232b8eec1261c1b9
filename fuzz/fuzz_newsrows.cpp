// Rows of the cloud's notification and changelog tables (the news after login, the changelog
// list): any texts in any column.
#include "fuzzrows.h"
#include "fuzzsupport.h"

#include "sql_tools.h"

#include <cmath>
#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, int(size) - 1);
    if (data[0] & 1) {
        const SQL_tools::CloudNotification n = SQL_tools::notificationOfRow(
            FuzzRows::record(input, {"idNotification", "type", "creationDate", "message", "url"}));
        // Dates are UTC or invalid; the message is the column as it is.
        if (n.creationDate.isValid() && n.creationDate.timeSpec() != Qt::UTC)
            std::abort();
        if (n.message != QString::fromUtf8(input.split('\0').value(3)))
            std::abort();
        (void)n.url.host();
        (void)n.creationDate.toString(QStringLiteral("dd/MM/yyyy"));
    } else {
        const SQL_tools::CloudChangelogEntry e = SQL_tools::changelogEntryOfRow(
            FuzzRows::record(input, {"idChangelog", "content", "version", "dateCreation", "lang"}));
        if (e.date.isValid() && e.date.timeSpec() != Qt::UTC)
            std::abort();
        (void)QString::number(double(e.version), 'g', 6);
    }
    return 0;
}
