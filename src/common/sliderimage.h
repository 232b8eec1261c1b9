#pragma once

#include <QImage>
#include <QtGlobal>

// The small gauge pictures of the case window: a horizontal gauge per colour coordinate (a
// colour ramp, a centre band and a marker at the difference) and a vertical traffic-light bar
// for the overall colour difference. Every picture is a new ARGB32 (not premultiplied) image,
// transparent where nothing is drawn; colours are 32-bit ARGB values.
class SliderImage
{
public:
    QImage getSliderImageL(int value, int min, int max, uint centreColour, uint markerColour,
                           quint16 width, quint16 height) const;
    QImage getSliderImageA(int value, int min, int max, uint centreColour, uint markerColour,
                           quint16 width, quint16 height) const;
    QImage getSliderImageB(int value, int min, int max, uint centreColour, uint markerColour,
                           quint16 width, quint16 height) const;
    QImage getSliderImageC(int value, int min, int max, uint centreColour, uint markerColour,
                           quint16 width, quint16 height) const;
    QImage getSliderImageH(int value, int min, int max, uint centreColour, uint markerColour,
                           quint16 width, quint16 height) const;
    QImage getSliderImageDeltaE(int min, int value, int max, uint markerColour, quint16 width,
                                quint16 height, quint16 greenPercent, quint16 orangePercent) const;
};
