/*
 * Converts the device's raw records into the values the database stores. Packed 11-bit planes are
 * widened to 16 bits, the first becoming the photo and the others being interleaved into one map,
 * and both are compressed into an Acquisition. That record, together with its owner, is then laid
 * out as positional arguments for SQL_tools::addFiche. Separate helpers decode the entries of the
 * device's list and compare them with a known record by their raw bytes.
 */
#include "devicerecord.h"

#include "image.h"
#include "sql_tools.h"

#include <QCoreApplication>

#include <cstring>
#include <vector>

namespace devicerecord {

// Eight samples of 11 bits fill exactly 11 bytes, highest bit first, and become 16 bytes with the
// low byte first. The caller provides SAMPLES / 8 groups of 11 bytes to read and of 16 bytes to
// write.
void unpackPlane(const unsigned char* packed, unsigned char* out)
{
    for (int g = 0; g < SAMPLES / 8; ++g) {
        const unsigned char* b = packed + g * 11;
        // Each mask drops the bits already used by the sample before. Bytes 0xFF 0xE0 give 2040 |
        // 7 = 2047 for the first sample, written as FF 07; the third takes bits from three bytes
        // (2 + 8 + 1).
        const quint16 s[8] = {
            quint16((b[0] << 3) | (b[1] >> 5)),
            quint16(((b[1] & 0x1F) << 6) | (b[2] >> 2)),
            quint16(((b[2] & 0x03) << 9) | (b[3] << 1) | (b[4] >> 7)),
            quint16(((b[4] & 0x7F) << 4) | (b[5] >> 4)),
            quint16(((b[5] & 0x0F) << 7) | (b[6] >> 1)),
            quint16(((b[6] & 0x01) << 10) | (b[7] << 2) | (b[8] >> 6)),
            quint16(((b[8] & 0x3F) << 5) | (b[9] >> 3)),
            quint16(((b[9] & 0x07) << 8) | b[10]),
        };
        unsigned char* o = out + g * 16;
        for (int i = 0; i < 8; ++i) {
            o[2 * i] = static_cast<unsigned char>(s[i] & 0xFF);
            o[2 * i + 1] = static_cast<unsigned char>(s[i] >> 8);
        }
    }
}

QByteArray unpackPlane(const char* packed)
{
    QByteArray out(UNPACKED_PLANE, Qt::Uninitialized);
    unpackPlane(reinterpret_cast<const unsigned char*>(packed),
                reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// Sample p of band b lands at byte 2 * (p * BANDS + b), so all bands of one point lie together.
QByteArray interleave(const unsigned char* const bands[BANDS])
{
    QByteArray out(INTERLEAVED, Qt::Uninitialized);
    unsigned char* o = reinterpret_cast<unsigned char*>(out.data());
    for (int p = 0; p < SAMPLES; ++p) {
        for (int b = 0; b < BANDS; ++b) {
            *o++ = bands[b][2 * p];
            *o++ = bands[b][2 * p + 1];
        }
    }
    return out;
}

QString textField(const char* field, int size)
{
    // A text that fills the whole field has no terminating zero, so the search must also stop at
    // size.
    int n = 0;
    while (n < size && field[n] != 0)
        ++n;
    return QString::fromUtf8(field, n);
}

// Keeps the bytes undecoded for exact comparison, since decoding can turn different invalid bytes
// into the same replacement character.
QByteArray fieldBytes(const char* field, int size)
{
    int n = 0;
    while (n < size && field[n] != 0)
        ++n;
    return QByteArray(field, n);
}

uint toothNumber(const QString& text)
{
    bool ok = false;
    const uint v = text.toUInt(&ok, 10);
    // Empty, negative or non-numeric text gives 0, so a 0 does not tell whether the text was a
    // zero or unreadable.
    return ok ? v : 0;
}

QDateTime acquisitionTime(const unsigned char* t, Qt::TimeSpec zone)
{
    // The bytes run minute, hour, day, month, year: 30, 14, 5, 3, 24 mean 14:30 on day 5 of month
    // 3 in 2024. An impossible value such as month 13 gives a null QDateTime.
    const QDate date(2000 + t[4], t[3], t[2]);
    const QTime time(t[1], t[0], 0, 0);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, zone);
}

// Reads at fixed offsets without a length check, so e must hold at least 78 + TIME_FIELD bytes.
ListEntry listEntry(const char* e)
{
    ListEntry en;
    en.kind = static_cast<unsigned char>(e[0]);
    en.patient = textField(e + 1, TEXT_FIELD);
    en.patientBytes = fieldBytes(e + 1, TEXT_FIELD);
    en.user = textField(e + 26, TEXT_FIELD);
    en.lambdaType = static_cast<unsigned char>(e[51]);
    for (int i = 0; i < TIME_FIELD; ++i)
        en.time[i] = static_cast<unsigned char>(e[78 + i]);
    return en;
}

// Needs both name and time, because one patient can have several records; the time bytes are
// compared as sent, without going through a date.
bool sameRecord(const ListEntry& entry, const QByteArray& patientBytes,
                const unsigned char* fiveTimeBytes)
{
    return entry.patientBytes == patientBytes
           && std::memcmp(entry.time, fiveTimeBytes, TIME_FIELD) == 0;
}

QString storedAndOnDeviceText(const QString& patient, bool certain)
{
    if (certain)
        return QCoreApplication::translate(
                   "devicerecord",
                   "La fiche du patient « %1 » est enregistrée, mais l'appareil a refusé de la "
                   "supprimer : elle est donc aussi encore dans la mémoire du Chromalyne™. "
                   "Supprimez-la de l'appareil au lieu de la transférer à nouveau.")
            .arg(patient);
    return QCoreApplication::translate(
               "devicerecord",
               "La fiche du patient « %1 » est enregistrée, mais l'appareil n'a pas confirmé sa "
               "suppression : elle est peut-être encore dans la mémoire du Chromalyne™. Si elle y "
               "figure, supprimez-la de l'appareil au lieu de la transférer à nouveau.")
        .arg(patient);
}

void buildPictures(const unsigned char* const planes[7], Acquisition& out, bool* plausible)
{
    // The picture refers to the unpacked plane without a copy before compression.
    const QByteArray photo =
        QByteArray::fromRawData(reinterpret_cast<const char*>(planes[0]), UNPACKED_PLANE);
    // qCompress() reads the plane here, so the caller's buffer need not outlive this call.
    out.photoDent = qCompress(photo, 9);
    QByteArray carte = interleave(planes + 1);
    const bool ok = image::testLambdas(&carte);
    if (plausible)
        *plausible = ok;
    // A failed test drops the map only when the caller passed plausible and can learn of it; with
    // a null pointer the map is kept regardless. The photo is kept in both cases.
    out.carteDent = ok || !plausible ? qCompress(carte, 9) : QByteArray();
}

void unpackAndBuild(const unsigned char* const packed[7], Acquisition& out, bool* plausible)
{
    // One block holds all seven planes and is never resized, so the pointers into it stay valid.
    // It can go at the end because the pictures are compressed copies.
    std::vector<unsigned char> unpacked(static_cast<size_t>(7) * UNPACKED_PLANE, 0);
    const unsigned char* planes[7];
    for (int p = 0; p < 7; ++p) {
        unsigned char* o = unpacked.data() + static_cast<size_t>(p) * UNPACKED_PLANE;
        unpackPlane(packed[p], o);
        planes[p] = o;
    }
    buildPictures(planes, out, plausible);
}

FicheArguments ficheArguments(const Acquisition& acq, const Owner& owner)
{
    FicheArguments a;
    // addFiche() takes these by position, so a value must keep its slot: the tooth is at index 5
    // and the format flag at index 9.
    a.numbers = {0,
                 0,
                 0,
                 owner.idUser,
                 owner.idCloudSociete,
                 acq.tooth,
                 0,
                 acq.lastLabId,
                 owner.idCloudUser,
                 acq.newFormat ? 1u : 0u};
    a.texts[0] = owner.nomSociete;
    a.texts[1] = acq.patient;
    a.texts[2] = acq.lastLabName;
    a.pictures[0] = acq.photoDent;
    a.pictures[1] = acq.carteDent;
    a.created = acq.created;
    a.calibration = acq.matriceCalibration;
    return a;
}

uint store(SQL_tools* tools, const Acquisition& acq, const Owner& owner)
{
    // Without a database the result is 0; otherwise it is whatever addFiche() returns.
    if (!tools)
        return 0;
    FicheArguments a = ficheArguments(acq, owner);
    return tools->addFiche(a.numbers, a.texts, a.pictures, a.created, a.calibration);
}

} // namespace devicerecord
