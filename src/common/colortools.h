#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QVector>
#include <QtGlobal>

// Colour arithmetic of the instrument: six-band spectra to CIE L*a*b* against the calibrated
// white, L*C*h, colour differences, spectrum normalisation, text colour for a background and the
// grey brightness/contrast view of the tooth picture.
//
// The six bands are the device's 450, 470, 530, 590, 625 and 660 nm bands. Unless a step says
// otherwise the arithmetic is single precision: the stored shade guides and the results shown
// to users were produced that way, so the rounding is part of the contract.
class ColorTools
{
public:
    ColorTools();

    // CIE L*a*b* of six band values against the object's white reference. An object without six
    // gain and white values (rejected calibration record), with a zero normaliser or a white of
    // zero weighted sums gives L = a = b = 0.
    void spectrumToLab(const QVector<int>& spectrum, float& L, float& a, float& b) const;
    // The same conversion for a whole picture: planes[k] holds count values of band k + 1, one
    // per pixel; L, a and b receive count values each. Every result equals the per-pixel
    // conversion's to the bit. Chooses the widest instruction set the processor has.
    void spectrumToLab(const quint16* const planes[6], qsizetype count, float* L, float* a,
                       float* b) const;
    void labToLch(float L, float a, float b, float& Lout, float& C, float& h) const;
    // CIE76 with the lightness difference multiplied by the lightness weight.
    float deltaE(float L1, float a1, float b1, float L2, float a2, float b2) const;
    // CIE94 (kL = kC = kH = 1), lightness weight in place of S_L, first colour as the reference of
    // the weighting functions: not symmetric.
    float deltaE94(float L1, float a1, float b1, float L2, float a2, float b2) const;
    // Scales six band values in place to a total of 6000 (less 0 to 5 of truncation); re-entrant,
    // integer arithmetic only.
    static void spectrumNormalisation(quint16& c1, quint16& c2, quint16& c3, quint16& c4,
                                      quint16& c5, quint16& c6);
    // The 52-byte calibration record: 13 little-endian floats (white 1-6, gain 1-6, normaliser).
    // Empties white and gain and zeroes the normaliser first; false for any other length.
    bool setCalibrationData(QByteArray record);
    // Black on backgrounds of HSL lightness above 127, white otherwise.
    static QColor getCorrespondingColor(QColor background);
    // Grey view of the picture; 50 is neutral for both sliders.
    QImage adjustBrightnessAndContrast(QImage* picture, int brightness, int contrast) const;
    // Planes indexed [x][y], values in percent.
    void adjustContrast(float** in, float** out, int width, int height, int contrast) const;

    void setPonderation(float weight);
    float getPonderation() const;
    void lchToLab(float L, float C, float h, float& Lout, float& a, float& b) const;
    float deltaL(float L1, float L2) const;
    int deltaIntensite(quint16 a1, quint16 a2, quint16 a3, quint16 a4, quint16 a5, quint16 a6,
                       quint16 b1, quint16 b2, quint16 b3, quint16 b4, quint16 b5,
                       quint16 b6) const;
    float H(float t) const;
    void rgbToLab(int r, int g, int bl, float& L, float& a, float& b) const;
    void labToRgb(float L, float a, float bl, int& r, int& g, int& b) const;
    void spectrumToRgb(quint16 c1, quint16 c2, quint16 c3, quint16 c4, quint16 c5, quint16 c6,
                       int& r, int& g, int& b) const;
    void calibration(float& x, float& y, float& z) const;
    void setCalibration(float x, float y, float z);
    QVector<float> getCalibration() const;
    void adjustLightness(float** in, float** out, int width, int height, int lightness) const;

    // Read access for callers that show or check the active calibration.
    float normaliser() const { return m_normaliser; }
    QVector<float> gain() const { return m_gain; }
    QVector<float> white() const { return m_white; }

    static constexpr int BANDS = 6;
    static constexpr int CALIBRATION_RECORD_SIZE = 52;

private:
    struct Xyz
    {
        float x, y, z;
    };
    // Step 2 of the spectrum conversion for the sample: its tristimulus sums, divided by N.
    // False when the object cannot convert (see spectrumToLab).
    bool sampleOverN(const int* bands, Xyz& sample) const;
    // Recomputes the white's tristimulus values whenever white, gain or normaliser change:
    // they are the same for every pixel.
    void refreshWhite();

    float m_normaliser;
    float m_ponderation;
    QVector<float> m_gain;
    QVector<float> m_white;
    QVector<float> m_calibration;
    QVector<Xyz> m_matching;

    bool m_convertible = false;
    Xyz m_whiteOverN = {0.0f, 0.0f, 0.0f}; // X_w / N, Y_w / N, Z_w / N
    float m_sumY = 0.0f;                   // N
};
