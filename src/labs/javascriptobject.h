#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

class mapApi;

// The bridge the map page calls, published to the page as "myObject". Its only public slots
// are the four the page needs; each checks its arguments (the page runs a downloaded script)
// and does nothing once its map object is gone.
class JavascriptObject : public QObject
{
    Q_OBJECT
public:
    // owner: the map object (a mapApi); every slot calls back into it.
    explicit JavascriptObject(QObject* owner);

    QPointF getLatLng() const { return m_clicked; } // x latitude, y longitude
    QList<float> getMapBounds() const { return m_bounds; }
    uint getMarkerId() const { return m_markerId; }

    // Longest lab id the page may report: a 32-bit cloud id has at most 10 digits.
    static constexpr int MAX_ID_DIGITS = 10;

public slots:
    void markerClick(const QString& id);
    void sigBoundChanged(float SouthWestlat, float SouthWestlng, float NorthEastlat,
                         float NorthEastlng);
    void loadFinished();
    void sigLL(float lat, float lon);

private:
    quint32 m_markerId = 0;
    QPointF m_clicked{0, 0};
    QList<float> m_bounds;
    QPointer<mapApi> m_owner;
};
