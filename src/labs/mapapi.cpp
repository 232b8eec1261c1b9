/*
 * Runs the map page and the web service searches around it. drawMap fills the page template,
 * installs the bridge and loads the page; later calls reach the page through runScript, and the
 * page's events come back through the bridge and emit signals or start a search. A search goes
 * through sendRequest, and its reader fetches the answer into m_buffer by way of replyToRead. That
 * one buffer is shared: a newer request overtakes the older one, and addresses are looked up in
 * whatever answer it holds. The text of the result found stays in m_selectedResult for
 * askValidation and extractDataFromBuffer.
 */
#include "mapapi.h"

#include "javascriptobject.h"
#include "labs_init.h"
#include "mapsettings.h"
#include "scriptliteral.h"

#include <logtext.h>
#include <qmessageboxx.h>
#include <societe.h>

#include <QAbstractButton>
#include <QCompleter>
#include <QDebug>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringListModel>
#include <QTimer>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cmath>

namespace {

const char* const VALIDATION_STYLE = "QWidget{background: rgb(93,93,93);color: white;}QLineEdit, "
                                     "QTextEdit, QComboBox {background: white;color: black;}";

// The text between the first `open` at or after `from` and the following `close`; empty when
// either is missing. `end`, when given, receives the position just past `close` (or -1).
QString between(const QString& text, const QString& open, const QString& close, int from = 0,
                int* end = nullptr)
{
    // Set first, so that both early returns leave -1. Loops over repeated elements test this,
    // since an empty text may also be a valid empty element.
    if (end)
        *end = -1;
    const int s = text.indexOf(open, from);
    if (s < 0)
        return QString();
    const int start = s + open.size();
    const int e = text.indexOf(close, start);
    if (e < 0)
        return QString();
    // With "<a>x</a>" and the tags "<a>" and "</a>", start is 3, e is 4 and *end becomes 8, so a
    // loop passing it back as `from` goes on behind the closing tag.
    if (end)
        *end = e + close.size();
    return text.mid(start, e - start);
}

QCompleter* makeCompleter(QStringListModel* model, QObject* parent)
{
    auto* completer = new QCompleter(model, parent);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // The web service has already matched the typed text, so the popup shows its whole list;
    // filtering by prefix would hide answers that are spelled differently.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    return completer;
}

void showSuggestions(QCompleter* completer, QStringListModel* model, const QStringList& list)
{
    model->setStringList(list);
    completer->setCompletionPrefix(QString());
    // A completer not yet attached to an input field has nowhere to show its popup; the model is
    // filled all the same.
    if (completer->widget())
        completer->complete();
}

} // namespace

// The view has no parent and is held by a QPointer: a widget that adopts it may delete it first,
// and the pointer then turns null. The page template is only read here; the bridge and the channel
// stay null until drawMap.
mapApi::mapApi(societe* soc)
    : QObject(nullptr)
    , m_societe(soc)
    , m_network(new QNetworkAccessManager(this))
{
    chromalyneLabsInitResources();
    m_webView = new QWebEngineView();
    m_webView->setAcceptDrops(false);
    m_key = MapSettings::webServiceKey();
    m_paysModel = new QStringListModel(this);
    m_rueModel = new QStringListModel(this);
    m_paysCompleter = makeCompleter(m_paysModel, this);
    m_rueCompleter = makeCompleter(m_rueModel, this);
    connect(m_paysCompleter, QOverload<const QString&>::of(&QCompleter::activated), this,
            &mapApi::setseletedPays);
    connect(m_rueCompleter, QOverload<const QString&>::of(&QCompleter::activated), this,
            &mapApi::setselectedAddress);
    m_page = getMapUrl(QString::fromLatin1(PAGE_RESOURCE));
}

// Deleting null does nothing, so this also holds for a map that was never drawn or a view already
// deleted with its window. The completers, models and network manager are children and go with the
// QObject base.
mapApi::~mapApi()
{
    // The page holds the channel and the channel the bridge: the view goes first.
    delete m_webView.data();
    delete m_channel;
    delete m_bridge;
}

// Gives an empty text when the file can't be opened; the failure shows only in the log.
QString mapApi::getMapUrl(QString mapUrl)
{
    QFile file(mapUrl);
    qDebug().noquote() << QStringLiteral("Loading html test file : ")
                              + (file.exists() ? QStringLiteral("true") : QStringLiteral("false"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QWebEngineView* mapApi::getWebView() const
{
    return m_webView.data();
}

QStringList mapApi::paysList() const
{
    return m_paysModel->stringList();
}

QStringList mapApi::rueList() const
{
    return m_rueModel->stringList();
}

// The result is always true. A missing company or a coordinate that isn't finite shows as 0, 0,
// and one bad coordinate resets both, so that half a position never comes out.
bool mapApi::companyPosition(double* lat, double* lon) const
{
    *lat = m_societe ? m_societe->lat : 0;
    *lon = m_societe ? m_societe->lon : 0;
    if (!std::isfinite(*lat) || !std::isfinite(*lon)) {
        *lat = 0;
        *lon = 0;
    }
    return true;
}

void mapApi::drawMap()
{
    if (m_drawn || !m_webView)
        return;
    m_drawn = true;

    double lat = 0, lon = 0;
    companyPosition(&lat, &lon);
    // Latitude 0 stands for "no position" and replaces both coordinates with the defaults.
    // Longitude 0 alone is kept, since the zero meridian crosses inhabited places.
    if (lat == 0) {
        lat = DEFAULT_LAT;
        lon = DEFAULT_LON;
    }
    QString scriptUrl = MapSettings::scriptUrl();
    // A script address ending in "?v=3" gets "&key=...", one without a query gets "?key=...". The
    // key is percent-encoded so that a "&" or "=" inside it can't split the query.
    scriptUrl += scriptUrl.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    scriptUrl += QStringLiteral("key=")
                 + QString::fromLatin1(QUrl::toPercentEncoding(MapSettings::scriptKey()))
                 + QStringLiteral("&sensor=false");

    // Works on a copy, so m_page keeps its placeholders. Each value takes the form its place
    // needs: a checked number, escaped HTML text or a script string literal. A new placeholder
    // must choose its form in the same way.
    QString page = m_page;
    page.replace(QStringLiteral("$P1"), ScriptLiteral::number(lat), Qt::CaseSensitive);
    page.replace(QStringLiteral("$P2"), ScriptLiteral::number(lon), Qt::CaseSensitive);
    page.replace(QStringLiteral("$MAP_SCRIPT_URL"), ScriptLiteral::htmlEscaped(scriptUrl));
    page.replace(QStringLiteral("$OWN_MARKER_PICTURE"),
                 ScriptLiteral::string(MapSettings::ownMarkerPictureUrl()));
    page.replace(QStringLiteral("$MAP_UNAVAILABLE_TITLE"),
                 ScriptLiteral::htmlEscaped(tr("La carte est indisponible.")));
    page.replace(QStringLiteral("$MAP_UNAVAILABLE_TEXT"),
                 ScriptLiteral::htmlEscaped(
                     tr("Le service de cartographie ne répond pas ou n'a pas pu être vérifié. "
                        "Vérifiez votre connexion internet, puis rouvrez cette fenêtre.")));

    // Settings, injected script and channel must all be in place before setHtml below, because the
    // page's scripts may run as soon as it loads.
    QWebEnginePage* webPage = m_webView->page();
    QWebEngineSettings* settings = webPage->settings();
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);

    // The channel's own script, in the page's world before the page's scripts run.
    QFile channelJs(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (channelJs.open(QIODevice::ReadOnly)) {
        QWebEngineScript script;
        script.setName(QStringLiteral("qwebchannel"));
        script.setSourceCode(QString::fromUtf8(channelJs.readAll()));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        webPage->scripts().insert(script);
    }

    // Neither the bridge nor the channel gets a parent: the argument names the object to call
    // back, not an owner. The destructor deletes them, in an order that matters. The name
    // "myObject" is the one the page looks up, so it can't change on this side alone.
    m_bridge = new JavascriptObject(this);
    m_channel = new QWebChannel(nullptr);
    m_channel->registerObject(QStringLiteral("myObject"), m_bridge);
    webPage->setWebChannel(m_channel);

    // Returns before the page is ready. The functions called through runScript exist only once the
    // page has loaded, which mapLoaded announces.
    m_webView->setHtml(page, QUrl());
}

// Sends the text as it is and doesn't wait for a result, so callers must have turned texts into
// script literals and checked numbers beforehand. Without a view the call is dropped.
void mapApi::runScript(const QString& call)
{
    if (!m_webView)
        return;
    m_webView->page()->runJavaScript(call);
}

void mapApi::addSelectionMapMarker(QPointF mPoint, QString addr)
{
    const QString lat = ScriptLiteral::number(mPoint.x());
    const QString lon = ScriptLiteral::number(mPoint.y());
    // number() gives an empty text for a value that can't be written as a number; going on would
    // leave a gap between the commas of the script call.
    if (lat.isEmpty() || lon.isEmpty()) {
        qDebug() << "Selection marker refused: position is not a number";
        return;
    }
    const QString nom = m_societe ? m_societe->nom : QString();
    QString title = nom;
    // The name is escaped twice for two readers: here as HTML, because the description is markup,
    // and below as a script string, because it travels inside a call. The title gets only the
    // second.
    QString description =
        QStringLiteral("<h1>") + ScriptLiteral::htmlEscaped(nom) + QStringLiteral("</h1>");
    if (addr.isEmpty())
        title = description = tr("Moi");
    // One arg() call with all texts fills the places in a single pass, so a name that itself
    // contains "%3" stays as it is; chained arg() calls would replace it. The closing null makes
    // that the script's value instead of whatever the function returns.
    runScript(QStringLiteral("placeSelectionMarker(%1,%2,%3,%4); null")
                  .arg(lat, lon, ScriptLiteral::string(title), ScriptLiteral::string(description)));
}

// Draws one laboratory. Of addr only its emptiness counts: without an address the marker is
// labelled as the user's own instead of with nom.
void mapApi::addMapMarker(QPointF mPoint, QString nom, QString cpl, QString des, QString id,
                          QString addr)
{
    Q_UNUSED(cpl);
    Q_UNUSED(des);
    const QString lat = ScriptLiteral::number(mPoint.x());
    const QString lon = ScriptLiteral::number(mPoint.y());
    if (lat.isEmpty() || lon.isEmpty()) {
        qDebug() << "Lab marker refused: position is not a number";
        return;
    }
    QString title = nom;
    QString description =
        QStringLiteral("<h1>") + ScriptLiteral::htmlEscaped(nom) + QStringLiteral("</h1>");
    if (addr.isEmpty())
        title = description = tr("Moi");
    runScript(QStringLiteral("placeMarker(%1,%2,%3,%4,%5); null")
                  .arg(lat, lon, ScriptLiteral::string(title), ScriptLiteral::string(description),
                       ScriptLiteral::string(id)));
}

void mapApi::AddCustomMarker(QPointF mPoint, QString id)
{
    const QString lat = ScriptLiteral::number(mPoint.x());
    const QString lon = ScriptLiteral::number(mPoint.y());
    if (lat.isEmpty() || lon.isEmpty()) {
        qDebug() << "Own marker refused: position is not a number";
        return;
    }
    const QString moi = ScriptLiteral::string(QStringLiteral("Moi"));
    runScript(QStringLiteral("placeCustomMarker(%1,%2,%3,%4,%5); null")
                  .arg(lat, lon, moi, moi, ScriptLiteral::string(id)));
}

// The company's marker is placed after the clearing, at the position read at that moment, so a
// changed position shows from then on.
void mapApi::removeAllMapMarkers()
{
    runScript(QStringLiteral("clearOverlays();"));
    double lat = 0, lon = 0;
    companyPosition(&lat, &lon);
    AddCustomMarker(QPointF(lat, lon), QString());
}

void mapApi::selectMarkerWithIdCloud(QString id)
{
    bool ok = false;
    // The script receives the parsed number and not the given text, so nothing but digits can
    // enter the call: "007" becomes 7, and "7)" is refused.
    const uint value = id.toUInt(&ok, 10);
    if (!ok) {
        qDebug() << "Open marker from button click: not a lab id";
        return;
    }
    qDebug().noquote() << QStringLiteral("Open marker from button click ") + QString::number(value);
    runScript(QStringLiteral("selectMarkerWithIdCloud(%1);").arg(value));
}

// One coordinate out of range replaces both: 91, 2 centres on the company, not on a mix of the two
// positions. 0, 0 lies within the ranges and is used as given.
void mapApi::centerMapToCustomAddress(QPointF mPoint)
{
    double lat = mPoint.x();
    double lon = mPoint.y();
    // Negated tests so that NaN falls back to the company too.
    if (!(lat >= -90 && lat <= 90) || !(lon >= -180 && lon <= 180))
        companyPosition(&lat, &lon);
    runScript(QStringLiteral("centerMap(%1,%2);")
                  .arg(ScriptLiteral::number(lat), ScriptLiteral::number(lon)));
}

void mapApi::centerMapToMyAddress()
{
    double lat = 0, lon = 0;
    companyPosition(&lat, &lon);
    runScript(QStringLiteral("centerMap(%1,%2);")
                  .arg(ScriptLiteral::number(lat), ScriptLiteral::number(lon)));
}

// Runs inside the bridge's markerClick, which has stored the id just before; the getter therefore
// returns the marker of this click.
void mapApi::javascriptClick()
{
    if (!m_bridge)
        return;
    const uint id = m_bridge->getMarkerId();
    qDebug().noquote() << QStringLiteral("Marker clicked ; idCloudSociete = ")
                              + QString::number(id);
    emit markerClicked(id);
}

void mapApi::javascriptMapMoved()
{
    if (!m_bridge)
        return;
    const QList<float> b = m_bridge->getMapBounds();
    // The list is empty until the page has reported bounds once, and the indexes below need all
    // four values. Their order is the bridge's: south-west latitude and longitude, then
    // north-east.
    if (b.size() != 4)
        return;
    qDebug() << "Need to redraw laboratories";
    qDebug() << b[0] << b[1] << b[2] << b[3];
    emit mapBoundsChanged(b[0], b[1], b[2], b[3]);
}

void mapApi::javascriptLoaded()
{
    // Only the first report counts, so listeners get mapLoaded once in the life of this object,
    // even if the page calls again.
    if (m_loaded)
        return;
    m_loaded = true;
    emit mapLoaded(true);
}

// Turns a click on the map into an address search by position, but only while setClickToFind is
// on. A click at 45.5, 1.25 asks for latlng "45.5,1.25".
void mapApi::javascriptGetAddr()
{
    if (!m_clickToFind || !m_bridge)
        return;
    const QPointF p = m_bridge->getLatLng();
    const QString lat = ScriptLiteral::number(p.x());
    const QString lon = ScriptLiteral::number(p.y());
    if (lat.isEmpty() || lon.isEmpty())
        return;
    sendRequest(
        QStringLiteral("/maps/api/geocode/") + m_format,
        {{QStringLiteral("latlng"), lat + QLatin1Char(',') + lon}, {QStringLiteral("key"), m_key}},
        &mapApi::getRueData);
    // Set after sending, yet in time: the reply is delivered by the event loop, after this method
    // has returned. Mode 2 makes getRueData take the first address instead of offering a list, and
    // it stays until setDebugMode changes it.
    m_answerMode = 2;
}

// Starts the one request whose answer counts and returns at once; reader runs when it finishes, on
// success and on error alike. If the service address is refused, no reader runs and the former
// request is dropped all the same.
void mapApi::sendRequest(const QString& path, const QList<QPair<QString, QString>>& query,
                         void (mapApi::*reader)())
{
    // The previous reply, if still running, is no longer read.
    m_lastReply = nullptr;
    const QUrl base(MapSettings::webServiceUrl(), QUrl::StrictMode);
    if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty()) {
        qDebug() << "Map web service: its address is not an https address; no request sent";
        return;
    }
    // Keeps the scheme, host and port of the configured address and drops its path and query. The
    // rest is appended already encoded: "45.5,1.25" becomes "45.5%2C1.25", and a "&" typed by the
    // user becomes "%26" and can't add a parameter.
    QByteArray encoded = base.toEncoded(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                        | QUrl::StripTrailingSlash);
    encoded += QUrl::toPercentEncoding(path, "/");
    QChar sep = QLatin1Char('?');
    for (const auto& item : query) {
        encoded += sep.toLatin1();
        encoded += QUrl::toPercentEncoding(item.first);
        encoded += '=';
        encoded += QUrl::toPercentEncoding(item.second);
        sep = QLatin1Char('&');
    }
    QNetworkRequest request(QUrl::fromEncoded(encoded, QUrl::StrictMode));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // setCaCertificates replaces the whole list, so the extra certificates are joined to the
    // default ones; passing them alone would make ordinary servers fail verification.
    const QList<QSslCertificate> extra = MapSettings::extraCaCertificates();
    if (!extra.isEmpty())
        tls.setCaCertificates(tls.caCertificates() + extra);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);

    QNetworkReply* reply = m_network->get(request);
    m_lastReply = reply;
    // The first data of the new reply empties m_buffer, so the old answer stays usable until then.
    // The data itself waits in the reply until replyToRead takes it.
    connect(reply, &QNetworkReply::readyRead, this, &mapApi::EraseBuffer);
    connect(reply, &QNetworkReply::finished, this, reader);
}

// "(regions)" covers more than countries, so countrySuggestions has to filter the answer
// afterwards.
void mapApi::pays_geoloc(QString txt)
{
    sendRequest(QStringLiteral("/maps/api/place/autocomplete/") + m_format,
                {{QStringLiteral("input"), txt},
                 {QStringLiteral("types"), QStringLiteral("(regions)")},
                 {QStringLiteral("key"), m_key}},
                &mapApi::getPaysData);
}

void mapApi::rue_geoloc(QString txt)
{
    // Quotes become blanks in the stored country itself, so selectedPays() returns the changed
    // text too: "Côte d'Ivoire" turns into "Côte d Ivoire".
    m_selectedPays.replace(QLatin1Char('\''), QLatin1Char(' '));
    m_selectedPays.replace(QLatin1Char('"'), QLatin1Char(' '));
    sendRequest(QStringLiteral("/maps/api/geocode/") + m_format,
                {{QStringLiteral("address"), txt},
                 {QStringLiteral("components"), QStringLiteral("country:") + m_selectedPays},
                 {QStringLiteral("key"), m_key}},
                &mapApi::getRueData);
}

// Searches without the country limit of rue_geoloc; slt_adresseOk uses it when it has no answer to
// look in.
void mapApi::rueDebug_geoloc(QString txt)
{
    sendRequest(QStringLiteral("/maps/api/geocode/") + m_format,
                {{QStringLiteral("address"), txt}, {QStringLiteral("key"), m_key}},
                &mapApi::getRueData);
}

// A direct call has no sender and clears the buffer unconditionally.
void mapApi::EraseBuffer()
{
    // Data of an older request is not ours any more.
    if (sender() && sender() != m_lastReply.data())
        return;
    m_buffer.clear();
}

// Moves the finished reply's content into m_buffer and returns null if there is nothing for the
// reader to do. Callers use the result only as a yes or no, since the reply is already marked for
// deletion.
QNetworkReply* mapApi::replyToRead()
{
    auto* from = qobject_cast<QNetworkReply*>(sender());
    if (from && from != m_lastReply.data()) {
        // Overtaken by a newer request: dropped.
        from->deleteLater();
        return nullptr;
    }
    QNetworkReply* reply = m_lastReply.data();
    if (!reply)
        return nullptr;
    m_buffer = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        // The error text names the address, which holds the key: the code only.
        qDebug() << "Map web service: request failed, error" << int(reply->error());
        // An empty buffer means "no answer" to slt_adresseOk, so the body of an error must not
        // stay in it. The reader still goes on, with an empty list.
        m_buffer.clear();
    }
    reply->deleteLater();
    return reply;
}

void mapApi::getPaysData()
{
    if (!replyToRead())
        return;
    qDebug().noquote() << LogText::cut(QString::fromUtf8(m_buffer));
    const QStringList list = countrySuggestions(m_buffer);
    showSuggestions(m_paysCompleter, m_paysModel, list);
}

// The mode decides what happens to the addresses: 0 offers them in the street completer, 2 takes
// the first one for a click on the map, and other values do nothing with them.
void mapApi::getRueData()
{
    if (!replyToRead())
        return;
    const QStringList list = addressSuggestions(m_buffer);
    if (m_answerMode == 0) {
        showSuggestions(m_rueCompleter, m_rueModel, list);
    } else if (m_answerMode == 2) {
        // first() needs at least one entry. As the list came from a filled m_buffer, slt_adresseOk
        // finds the address there and needs no search of its own.
        if (list.isEmpty()) {
            qDebug() << "no click adress found";
            return;
        }
        emit setTextToEdit(list.first());
        slt_adresseOk(list.first());
    }
}

// Takes the value of the first term of each prediction that has the type "country". An answer that
// isn't XML leaves the document without a root, and the list is empty.
QStringList mapApi::countrySuggestions(const QByteArray& answer)
{
    QDomDocument doc;
    doc.setContent(answer);
    QStringList list;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement()) {
        if (e.tagName() != QLatin1String("prediction"))
            continue;
        const QString value = e.firstChildElement(QStringLiteral("term"))
                                  .firstChildElement(QStringLiteral("value"))
                                  .text();
        qDebug().noquote() << QStringLiteral("pays :") + LogText::cut(value);
        const QDomNodeList types = e.elementsByTagName(QStringLiteral("type"));
        for (int i = 0; i < types.size(); ++i) {
            if (types.at(i).toElement().text() == QLatin1String("country")) {
                list << value;
                // Stops at the first match, so a prediction is listed once even if the type is
                // repeated.
                break;
            }
        }
    }
    return list;
}

QStringList mapApi::addressSuggestions(const QByteArray& answer)
{
    QDomDocument doc;
    doc.setContent(answer);
    QStringList list;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement()) {
        if (e.tagName() != QLatin1String("result"))
            continue;
        const QString formatted = e.firstChildElement(QStringLiteral("formatted_address")).text();
        qDebug().noquote() << QStringLiteral("Formatted address :") + LogText::cut(formatted);
        // A result without address components is left out, because addressRecord would find no
        // street, town or country in it.
        if (!e.elementsByTagName(QStringLiteral("address_component")).isEmpty())
            list << formatted;
    }
    return list;
}

void mapApi::setseletedPays(QString pays)
{
    m_selectedPays = pays;
}

void mapApi::setselectedAddress(QString adresse)
{
    // Holds the bare address only until slt_adresseOk replaces it with the text of the matching
    // result, or with an empty text if none matches.
    m_selectedResult = adresse;
    slt_adresseOk(adresse);
}

// Searches the raw text instead of a parsed document, because getLatLon and addressRecord read the
// result's own text. The returned part excludes the result tags.
QString mapApi::resultWithAddress(const QByteArray& answer, const QString& adresse)
{
    const QString text = QString::fromUtf8(answer);
    const QString open = QStringLiteral("<result>");
    const QString close = QStringLiteral("</result>");
    // The tags belong to the search text so that only a whole address matches: "Lyon" doesn't find
    // "Lyon, France".
    const QString wanted =
        QStringLiteral("<formatted_address>") + adresse + QStringLiteral("</formatted_address>");
    const int n = text.count(open);
    QString selected;
    int pos = 0;
    for (int i = 0; i < n; ++i) {
        int end = -1;
        const QString result = between(text, open, close, pos, &end);
        if (end < 0)
            break;
        pos = end;
        if (result.contains(wanted))
            selected = result;
    }
    return selected;
}

// Replaces m_selectedResult even when the search fails, so an earlier choice can't be confirmed by
// mistake. Only 0, 0 counts as not found; a single zero, as in 51.5, 0, is a valid point.
bool mapApi::findInLastAnswer(const QString& adresse, QPointF* point)
{
    m_selectedResult = resultWithAddress(m_buffer, adresse);
    *point = getLatLon(m_selectedResult);
    return point->x() != 0 || point->y() != 0;
}

void mapApi::slt_adresseOk(QString adresse)
{
    // The event loop below lets other code run, which may delete this object; the guard is tested
    // before any member is touched again.
    QPointer<mapApi> self(this);
    // With an answer already in the buffer nothing is sent. Otherwise each try waits its full
    // second, during which the reply is read into m_buffer; four tries take about four seconds at
    // most. A try's reply has to come within its second, as the next request overtakes it.
    for (int attempt = 0; attempt < MAX_QUERY_TRIES && m_buffer.isEmpty(); ++attempt) {
        rueDebug_geoloc(adresse);
        qDebug() << "buffer empty" << attempt;
        QEventLoop loop;
        QTimer::singleShot(QUERY_RETRY_MS, &loop, &QEventLoop::quit);
        loop.exec();
        if (!self)
            return;
    }
    QPointF point;
    if (!findInLastAnswer(adresse, &point)) {
        qDebug() << "Point error";
        return;
    }
    addSelectionMapMarker(point, adresse);
    emit sig_activateAdresse(true);
}

void mapApi::slt_adresseNOk()
{
    emit sig_activateAdresse(false);
}

// Looks only in the answer already held and sends no search, unlike slt_adresseOk; without a match
// the map stays where it is.
void mapApi::findAndSetMapCustomAdresse(QString adresse)
{
    QPointF point;
    if (!findInLastAnswer(adresse, &point)) {
        qDebug() << "Point error";
        return;
    }
    centerMapToCustomAddress(point);
}

QPointF mapApi::getLatLon(const QString& result)
{
    const QString location =
        between(result, QStringLiteral("<location>"), QStringLiteral("</location>"));
    bool ok = false;
    double lat = between(location, QStringLiteral("<lat>"), QStringLiteral("</lat>"))
                     .trimmed()
                     .toDouble(&ok);
    if (!ok || !std::isfinite(lat))
        lat = 0;
    double lon = between(location, QStringLiteral("<lng>"), QStringLiteral("</lng>"))
                     .trimmed()
                     .toDouble(&ok);
    if (!ok || !std::isfinite(lon))
        lon = 0;
    return QPointF(lat, lon);
}

void mapApi::askValidation()
{
    // The long names of the chosen result, one per line (kept for the log only: the box asks
    // its question alone).
    QStringList names;
    int pos = 0;
    for (;;) {
        int end = -1;
        const QString component = between(m_selectedResult, QStringLiteral("<address_component>"),
                                          QStringLiteral("</address_component>"), pos, &end);
        if (end < 0)
            break;
        pos = end;
        names << between(component, QStringLiteral("<long_name>"), QStringLiteral("</long_name>"));
    }
    Q_UNUSED(names);

    qmessageboxx box;
    box.setWindowTitle(QString());
    box.setText(tr("Confirmer votre adresse?"));
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // The buttons exist only after setStandardButtons; before it, button() returns null.
    box.button(QMessageBox::Yes)->setText(tr("Oui"));
    box.button(QMessageBox::No)->setText(tr("Non"));
    box.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/Chromalyne_logo.ico")));
    box.setStyleSheet(QString::fromLatin1(VALIDATION_STYLE));
    // Blocks until the box is closed. Every outcome other than Yes ends without a signal.
    if (box.exec() == QMessageBox::Yes)
        emit accepted();
}

QStringList mapApi::extractDataFromBuffer()
{
    return addressRecord(m_selectedResult);
}

// Reads the components one after the other and sorts each long name by the type names found in its
// text. Works on the text alone, so it needs no request and no state.
QStringList mapApi::addressRecord(const QString& t)
{
    const QString open = QStringLiteral("<address_component>");
    const QString close = QStringLiteral("</address_component>");
    const int n = t.count(open);
    int p = 0;
    QString street, locality, country, postalCode;
    for (int i = 0; i < n; ++i) {
        int end = -1;
        const QString component = between(t, open, close, p, &end);
        if (end < 0)
            break;
        p = end;
        const QString longName =
            between(component, QStringLiteral("<long_name>"), QStringLiteral("</long_name>"));
        // The number starts the street and the route is added to it: "12" and then "Rue Haute"
        // give "12 Rue Haute". This relies on the number coming first in the answer; a route alone
        // gives just its name.
        if (component.contains(QLatin1String("street_number")))
            street = longName + QLatin1Char(' ');
        if (component.contains(QLatin1String("route")))
            street += longName;
        if (component.contains(QLatin1String("locality")))
            locality = longName;
        if (component.contains(QLatin1String("country")))
            country = longName;
        if (component.contains(QLatin1String("postal_code")))
            postalCode = longName;
    }
    // p lies behind the last component read, so the position and the place id are searched only in
    // the rest of the text. With no component it is 0 and the whole text is searched.
    const QString geometry =
        between(t, QStringLiteral("<geometry>"), QStringLiteral("</geometry>"), p);
    const QString location =
        between(geometry, QStringLiteral("<location>"), QStringLiteral("</location>"));
    const QString lat = between(location, QStringLiteral("<lat>"), QStringLiteral("</lat>"));
    const QString lng = between(location, QStringLiteral("<lng>"), QStringLiteral("</lng>"));
    const QString placeId =
        between(t, QStringLiteral("<place_id>"), QStringLiteral("</place_id>"), p);
    // Always eight entries in this order, since readers go by index; whatever wasn't found is an
    // empty text. The coordinates stay texts as the service wrote them, unlike those of getLatLon.
    return {t, country, locality, postalCode, street, lat, lng, placeId};
}
