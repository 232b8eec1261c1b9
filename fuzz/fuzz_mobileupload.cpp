// A whole upload of the mobile app: the ";"-separated header up to ";;;" (name, client, then
// view name and length pairs) and the photos after it, as the client parses it when the app
// closes its side.
#include "fuzzsupport.h"

#include "mobileappclient.h"
#include "mobileappserver.h"

#include <QByteArray>
#include <QStringList>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    MobileAppClient client;
    const QStringList fields = client.getInformations(bytes);
    if (fields.size() < 4)
        return 0;
    const int offset = bytes.indexOf(MobileAppServer::QUERY_END.toLatin1()) + 3;
    const QList<View> views = client.getViews(fields, bytes, offset);
    // The photos are consecutive slices of the body, as long as announced.
    qint64 position = offset;
    int i = 2;
    for (const View& v : views) {
        if (v.name != fields.at(i) || v.data.size() != fields.at(i + 1).toLongLong()
            || v.data != bytes.mid(int(position), v.data.size()))
            std::abort();
        position += v.data.size();
        i += 2;
    }
    if (position > bytes.size())
        std::abort();
    return 0;
}
