// The map web service's XML answers: the countries of an autocomplete answer, the addresses of
// a geocoding answer, the result chosen by its address, its position and its address record.
// The first two bytes tell where the wanted address is cut from the input (when the answer
// offers none).
#include "fuzzsupport.h"

#include "mapapi.h"

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdlib>

CHROMALYNE_FUZZ_INIT

namespace {

void checkRecord(const QString& result)
{
    const QStringList record = mapApi::addressRecord(result);
    if (record.size() != 8 || record.at(0) != result)
        std::abort();
    // Every field is a piece of the result, except the street: the number and the route
    // joined (a component may be both, its name then comes twice).
    for (int i = 1; i < record.size(); ++i) {
        if (i != 4 && !result.contains(record.at(i)))
            std::abort();
    }
    const QPointF p = mapApi::getLatLon(result);
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray answer(reinterpret_cast<const char*>(data + 2), int(size - 2));
    (void)mapApi::countrySuggestions(answer);
    const QStringList addresses = mapApi::addressSuggestions(answer);
    QString wanted;
    if (!addresses.isEmpty()) {
        wanted = addresses.at(data[0] % addresses.size());
    } else {
        const QString text = QString::fromUtf8(answer);
        wanted = text.mid(data[0] % (text.size() + 1), data[1]);
    }
    const QString result = mapApi::resultWithAddress(answer, wanted);
    if (!result.isEmpty() && !QString::fromUtf8(answer).contains(result))
        std::abort();
    checkRecord(result);
    checkRecord(QString::fromUtf8(answer));
    return 0;
}
