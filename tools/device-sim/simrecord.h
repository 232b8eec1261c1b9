#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

// One acquisition as the simulated devices hold it: the source samples of its seven planes
// (plane 0 the camera, 1-6 the spectral bands, 400 x 400 samples of 11 bits each) and its
// identifying fields. The USB and Wi-Fi simulators serve the same records, so both imports
// can be checked against the same expected columns.
struct SimRecord
{
    static constexpr int SIDE = 400;
    static constexpr int SAMPLES = SIDE * SIDE;
    static constexpr int PACKED = SAMPLES / 8 * 11;
    static constexpr int WIFI_BLOCK = 1540500;
    static constexpr int LIST_ENTRY = 108;

    unsigned char type = 255; // 255 empty, 0 shade, 1 prosthesis
    QString patient;
    QString userText; // first character: the device user's digit
    QString secondText;
    QString tooth;
    unsigned char time[5] = {0, 0, 1, 1, 24}; // minute, hour, day, month, year - 2000
    bool newFormat = true;
    unsigned char lambdaType = 0; // Wi-Fi list byte 51
    QByteArray alpha;             // 168 bytes
    QByteArray calibration;       // 52 bytes
    QVector<quint16> planes[7];

    // Copies and moves are defined out of line: inlined into an assignment to a QVector's
    // element, GCC's object-size analysis takes the vector's shared empty header for the
    // destination and warns of a write past it (-Wstringop-overflow) where there is none.
    SimRecord() = default;
    SimRecord(const SimRecord& other);
    SimRecord(SimRecord&& other) noexcept;
    SimRecord& operator=(const SimRecord& other);
    SimRecord& operator=(SimRecord&& other) noexcept;
    ~SimRecord();

    // How a simulated tooth looks: CIE L*a*b* of its cervical third, its middle and its incisal
    // third, as the record's calibration reads them back; the incisal edge is translucent.
    struct Look
    {
        float cervical[3];
        float middle[3];
        float incisal[3];
        // Added to all three (L*, a*, b*): a second acquisition of the same tooth.
        float shift[3] = {0, 0, 0};
    };

    // An upper incisor, upright, on a dark background with its gum above the cervical end
    // (low data columns), shades graded from cervical to incisal, noise from the seed; every
    // sample between 1 and 2047. The patient is "Patient <seed>".
    static SimRecord synthetic(quint32 seed, bool newFormat = true);
    static SimRecord ofLook(const Look& look, quint32 seed, bool newFormat = true);
    // The measurements the hand-run simulator serves, by position: a few patients, the first one
    // measured twice (its two acquisitions a few delta E apart), each with its own shades.
    static SimRecord demo(int index, bool newFormat = true);
    // CIE L*a*b* of a point of the tooth of `look`, from the incisal edge (0) to the gum (1);
    // the translucent edge is not included.
    static void shadeAlong(const Look& look, double position, double lab[3]);
    bool isEmpty() const { return type == 255; }
    void setTime(int year, int month, int day, int hour, int minute);

    // 11-bit samples as a bit stream, most significant bit first (8 samples in 11 bytes).
    static QByteArray packPlane(const quint16* samples, int count = SAMPLES);
    QByteArray packedPlane(int p) const { return packPlane(planes[p].constData()); }
    // Little-endian 16-bit samples.
    QByteArray unpackedPlane(int p) const;
    // What carte_dent holds before compression.
    QByteArray interleavedBands() const;
    // Sets one row of a plane to zero (a transfer cut short).
    void zeroRow(int plane, int row);

    // 25-byte text field: UTF-8 cut to 25 bytes, zero padded.
    static QByteArray textField(const QString& text);
    // The 108-byte list entry (USB and Wi-Fi share the layout; byte 51 is the lambda type).
    QByteArray listEntry() const;
    // The Wi-Fi record block, 1,540,500 bytes.
    QByteArray wifiBlock() const;
};
