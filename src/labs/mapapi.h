#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

class JavascriptObject;
class QCompleter;
class QNetworkAccessManager;
class QNetworkReply;
class QStringListModel;
class QUrl;
class QWebChannel;
class QWebEngineView;
class societe;

// The map object: the map page in a web view, its script bridge, and the autocomplete and
// geocoding requests of the map web service with their country and street-address completers.
// Calls into the page are short script calls whose texts are script string literals and whose
// numbers are checked; calls from the page come through the bridge "myObject".
// Everything runs on the interface thread.
class mapApi : public QObject
{
    Q_OBJECT
public:
    // soc: the company (not owned), read for its name and position.
    explicit mapApi(societe* soc);
    ~mapApi() override;

    static constexpr const char* PAGE_RESOURCE = ":/file/googleMapApi/market.html";
    static constexpr double DEFAULT_LAT = 45.8628416;
    static constexpr double DEFAULT_LON = 1.2980282;
    static constexpr int MAX_QUERY_TRIES = 4; // free searches while no answer came
    static constexpr int QUERY_RETRY_MS = 1000;

    QString getMapUrl(QString mapUrl);
    // Loads the page once, with the start position and the bridge.
    void drawMap();
    void setClickToFind(bool on) { m_clickToFind = on; }

    void addSelectionMapMarker(QPointF mPoint, QString addr);
    void addMapMarker(QPointF mPoint, QString nom, QString cpl, QString des, QString id,
                      QString addr);
    void AddCustomMarker(QPointF mPoint, QString id);
    void removeAllMapMarkers();
    void selectMarkerWithIdCloud(QString id);
    void centerMapToCustomAddress(QPointF mPoint);
    void centerMapToMyAddress();

    // Called by the bridge.
    void javascriptClick();
    void javascriptMapMoved();
    void javascriptLoaded();
    void javascriptGetAddr();

    // Finds the address in the last answer, marks it and enables its confirmation.
    void slt_adresseOk(QString adresse);
    // Latitude (x) and longitude (y) of a geocoding result's text; 0, 0 without a location.
    static QPointF getLatLon(const QString& result);
    // The address record of the selected result: [result text, country, locality, postal
    // code, street, latitude, longitude, place id].
    QStringList extractDataFromBuffer();
    // The same of a given result text.
    static QStringList addressRecord(const QString& result);
    // What the answers of the web service bring: the countries of an autocomplete answer, the
    // formatted addresses of a geocoding answer, and the last result of a geocoding answer
    // whose formatted address is `adresse` (empty when none is).
    static QStringList countrySuggestions(const QByteArray& answer);
    static QStringList addressSuggestions(const QByteArray& answer);
    static QString resultWithAddress(const QByteArray& answer, const QString& adresse);

    QWebEngineView* getWebView() const;
    JavascriptObject* getBridge() const { return m_bridge; }
    QCompleter* getPaysCompleter() const { return m_paysCompleter; }
    QCompleter* getRueCompleter() const { return m_rueCompleter; }
    QStringList paysList() const;
    QStringList rueList() const;
    QString selectedPays() const { return m_selectedPays; }
    QString selectedResult() const { return m_selectedResult; }
    QByteArray answerBuffer() const { return m_buffer; }
    int answerMode() const { return m_answerMode; }
    bool isMapLoaded() const { return m_loaded; }

public slots:
    void pays_geoloc(QString txt);
    void rue_geoloc(QString txt);
    void rueDebug_geoloc(QString txt);
    void EraseBuffer();
    void getPaysData();
    void getRueData();
    void setseletedPays(QString pays);
    void setselectedAddress(QString adresse);
    void slt_adresseNOk();
    void findAndSetMapCustomAdresse(QString adresse);
    void askValidation();
    void setDebugMode(int isActivated) { m_answerMode = isActivated; }

signals:
    void sig_activateAdresse(bool);
    void accepted();
    void mapBoundsChanged(float SouthWestlat, float SouthWestlng, float NorthEastlat,
                          float NorthEastlng);
    void sendActivateAdresse(bool);
    void mapLoaded(bool);
    void markerClicked(uint);
    void setTextToEdit(QString);

private:
    void runScript(const QString& call);
    bool findInLastAnswer(const QString& adresse, QPointF* point);
    // Sends a GET of the web service; reader is the slot run when the reply ends.
    void sendRequest(const QString& path, const QList<QPair<QString, QString>>& query,
                     void (mapApi::*reader)());
    // The reply a reader may read: the last one, when the signal came from it.
    QNetworkReply* replyToRead();
    bool companyPosition(double* lat, double* lon) const;

    QString m_page;
    bool m_clickToFind = false;
    int m_answerMode = 0;
    societe* m_societe;
    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_lastReply;
    QPointer<QWebEngineView> m_webView;
    JavascriptObject* m_bridge = nullptr;
    QWebChannel* m_channel = nullptr;
    QString m_key;
    QString m_format = QStringLiteral("xml");
    QByteArray m_buffer;
    QString m_selectedPays;
    QString m_selectedResult;
    QCompleter* m_paysCompleter;
    QCompleter* m_rueCompleter;
    QStringListModel* m_paysModel;
    QStringListModel* m_rueModel;
    bool m_drawn = false;
    bool m_loaded = false;
};
