/*
 * Receives what the map page reports and passes it to the map object in two steps: a slot checks
 * and stores the value, then calls mapApi, which reads it back through a getter. Storing must
 * therefore come before the call. A refused position or refused bounds leave the stored value as
 * it was.
 */
#include "javascriptobject.h"

#include "mapapi.h"

#include <QDebug>

#include <cmath>

JavascriptObject::JavascriptObject(QObject* owner)
    : QObject(nullptr)
    , m_owner(qobject_cast<mapApi*>(owner))
{}

void JavascriptObject::markerClick(const QString& id)
{
    if (!m_owner)
        return;
    // Ids come from the page: digits only, no sign, no blank, at most 10 of them.
    if (id.isEmpty() || id.size() > MAX_ID_DIGITS) {
        qDebug() << "in js object: refused marker id";
        return;
    }
    // toUInt alone would accept a leading plus sign or surrounding blanks, hence the check of each
    // character.
    for (const QChar c : id) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            qDebug() << "in js object: refused marker id";
            return;
        }
    }
    qDebug().noquote() << "in js object " + id;
    bool ok = false;
    // Ten digits can still exceed 32 bits: 4294967295 passes, while 4294967296 makes ok false,
    // resets the id to 0 and calls nothing.
    const uint value = id.toUInt(&ok, 10);
    m_markerId = ok ? value : 0;
    if (!ok) {
        qDebug() << "in js object: refused marker id";
        return;
    }
    m_owner->javascriptClick();
}

void JavascriptObject::sigBoundChanged(float SouthWestlat, float SouthWestlng, float NorthEastlat,
                                       float NorthEastlng)
{
    if (!m_owner)
        return;
    if (!std::isfinite(SouthWestlat) || !std::isfinite(SouthWestlng) || !std::isfinite(NorthEastlat)
        || !std::isfinite(NorthEastlng))
        return;
    qDebug() << " map Bounds changed !!!";
    m_bounds = {SouthWestlat, SouthWestlng, NorthEastlat, NorthEastlng};
    m_owner->javascriptMapMoved();
}

void JavascriptObject::loadFinished()
{
    if (!m_owner)
        return;
    qDebug() << " map loading finished !!!";
    m_owner->javascriptLoaded();
}

void JavascriptObject::sigLL(float lat, float lon)
{
    if (!m_owner)
        return;
    if (!std::isfinite(lat) || !std::isfinite(lon))
        return;
    m_clicked = QPointF(lat, lon);
    m_owner->javascriptGetAddr();
}
