#pragma once

#include <QString>

namespace DecimalText {

// A value with one decimal as a measurement is shown. A small negative value rounds to
// "-0.0", which reads as a difference where there is none: it is shown as "0.0".
inline QString oneDecimal(double value)
{
    QString text = QString::number(value, 'f', 1);
    if (text == QLatin1String("-0.0"))
        text.remove(0, 1);
    return text;
}

} // namespace DecimalText
