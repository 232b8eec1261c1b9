#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

class SQL_tools;

// One acquisition of the measuring device as both links deliver it, and what it becomes as a
// stored case: planes of 400 x 400 samples of 11 bits packed into a bit stream (8 samples in
// 11 bytes, most significant bit first), unpacked to little-endian 16-bit samples.
namespace devicerecord {

constexpr int SIDE = 400;
constexpr int SAMPLES = SIDE * SIDE;           // 160,000
constexpr int PACKED_PLANE = SAMPLES / 8 * 11; // 220,000
constexpr int UNPACKED_PLANE = SAMPLES * 2;    // 320,000
constexpr int BANDS = 6;
constexpr int INTERLEAVED = UNPACKED_PLANE * BANDS; // 1,920,000
constexpr int ALPHA_SIZE = 168;
constexpr int CALIBRATION_SIZE = 52;
constexpr int TEXT_FIELD = 25;
constexpr int TIME_FIELD = 5;

// Unpacks one plane: `packed` holds PACKED_PLANE bytes, `out` receives UNPACKED_PLANE bytes.
void unpackPlane(const unsigned char* packed, unsigned char* out);
QByteArray unpackPlane(const char* packed);

// The six unpacked spectral planes interleaved pixel by pixel: pixel p at 12p, band 1 low
// byte first. Each plane holds UNPACKED_PLANE bytes.
QByteArray interleave(const unsigned char* const bands[BANDS]);

// Text of a device text field: UTF-8 up to the first zero byte, at most `size` bytes.
QString textField(const char* field, int size = TEXT_FIELD);
// The same field's bytes up to the first zero byte, at most `size`.
QByteArray fieldBytes(const char* field, int size = TEXT_FIELD);
// Tooth number of its text field; 0 when the text is not an unsigned decimal number.
uint toothNumber(const QString& text);
// UTC date-time of five bytes minute, hour, day, month, year - 2000; invalid when they do not
// form a date.
QDateTime acquisitionTime(const unsigned char* fiveBytes, Qt::TimeSpec zone = Qt::UTC);

// One entry of the device's record list: 108 bytes, kind (0 shade, 1 prosthesis, 255 empty),
// patient and user text fields, the byte at 51 (the intensity data flag of the Wi-Fi link), the
// acquisition time at 78.
constexpr int LIST_SLOTS = 40;
constexpr int LIST_ENTRY = 108;
struct ListEntry
{
    unsigned char kind = 255;
    QString patient;
    QByteArray patientBytes; // the field's bytes up to its first zero byte
    QString user;
    unsigned char lambdaType = 0;
    unsigned char time[TIME_FIELD] = {};
};
// `entry` holds LIST_ENTRY bytes.
ListEntry listEntry(const char* entry);
// Whether a downloaded record is the one a list entry announces: the same patient name bytes
// and the same five acquisition time bytes. A late or repeated answer of the device carries
// another record's fields and is told apart by them.
bool sameRecord(const ListEntry& entry, const QByteArray& patientBytes,
                const unsigned char* fiveTimeBytes);

// What the user is told when a record ended up stored and also (or perhaps also) still on the
// device: another transfer would store it twice.
QString storedAndOnDeviceText(const QString& patient, bool certain);

// What one acquisition brings to a new case.
struct Acquisition
{
    QString patient;
    uint tooth = 0;
    bool newFormat = false;
    QDateTime created;
    QByteArray matriceCalibration;
    QByteArray photoDent; // compressed
    QByteArray carteDent; // compressed
    // Which laboratory this user's newest sent case went to (the Wi-Fi import fills them).
    uint lastLabId = 0;
    QString lastLabName;
};

// The context of the import: who stores the case.
struct Owner
{
    uint idUser = 0;
    uint idCloudSociete = 0;
    QString nomSociete;
    uint idCloudUser = 0;
};

// Builds photo_dent and carte_dent from the seven unpacked planes (plane 0 the camera, 1-6 the
// bands): both compressed at level 9. `plausible` tells whether the spectral data passed the
// truncation test (a row of zeros in some band means a cut transfer).
void buildPictures(const unsigned char* const planes[7], Acquisition& out, bool* plausible);

// The same from the seven packed planes: unpacked into buffers of this call, freed at its end.
void unpackAndBuild(const unsigned char* const packed[7], Acquisition& out, bool* plausible);

// The arguments of SQL_tools::addFiche for one acquisition, and the call.
struct FicheArguments
{
    QVector<uint> numbers;
    QString texts[6];
    QByteArray pictures[2];
    QDateTime created;
    QByteArray calibration;
};
FicheArguments ficheArguments(const Acquisition& acq, const Owner& owner);
// Stores the acquisition as a new case in preparation; the new case id, 0 when nothing was
// stored.
uint store(SQL_tools* tools, const Acquisition& acq, const Owner& owner);

} // namespace devicerecord
