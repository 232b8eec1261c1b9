// The version column of a laboratory's cloud row, which decides whether an order may go to it
// through the cloud: any text.
#include "fuzzsupport.h"

#include "sql_tools.h"

#include <QString>
#include <QVariant>

#include <cmath>
#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    for (const QVariant& value : {QVariant(text), QVariant(text.toDouble())}) {
        bool found = true;
        const float version = SQL_tools::versionOfRow(value, &found);
        // A version that is found compares with the program's own: a finite number.
        if (found ? !std::isfinite(version) : version != 0.0f)
            std::abort();
    }
    return 0;
}
