#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The order list of a case record (column typeCommande): a list of texts whose item 0 is the
// form code, serialised with QDataStream (count, then each text as its byte length and its
// UTF-16 big-endian code units).
namespace OrderList {

// Form codes: the form that wrote the list and the page it showed.
extern const QString CODE_FIXED_COMPLETE;     // "1"
extern const QString CODE_FIXED_MINIMUM;      // "11"
extern const QString CODE_REMOVABLE_COMPLETE; // "2"
extern const QString CODE_REMOVABLE_MINIMUM;  // "22"

enum class Form { None, Fixed, Removable };

QByteArray pack(const QStringList& items);
// The list read back; empty for an empty or unreadable byte array.
QStringList unpack(const QByteArray& bytes);

// Item 0 read as a decimal number (0 when missing or not a number).
int formCode(const QStringList& items);
Form formOf(const QStringList& items);
// True when the code asks for the complete page ("1" and "2").
bool isCompletePage(const QStringList& items);

// Texts written into a list are never null: a null text would be stored as 0xFFFFFFFF.
inline QString nonNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace OrderList
