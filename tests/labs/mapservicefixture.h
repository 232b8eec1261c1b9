#pragma once

// The local map-service stand-in (tools/mapservice) for the tests of the labs area: started by
// the test itself on free ports, with a throwaway certificate authority, and the settings of
// the map object pointed at it. Also the set-up WebEngine needs to run offscreen in a test.

#include <testhome.h>

#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace MapTest {

// A throwaway web-service key of the right shape (39 letters, digits, "-", "_").
inline QString webKey()
{
    return QStringLiteral("web-key_0123456789abcdefghijklmnopqrstu");
}
inline QString scriptKey()
{
    return QStringLiteral("map-key_0123456789abcdefghijklmnopqrstu");
}

// Before QApplication: WebEngine without sandbox nor GPU, one process, software drawing.
inline void prepareWebEngine()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --single-process");
    qputenv("QT_QUICK_BACKEND", "software");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

inline void setSetting(const QString& key, const QVariant& value)
{
    QSettings s(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    s.setValue(key, value);
    s.sync();
}

// Runs a script in the page and returns its result (invalid on time-out). The answer may come
// after a time-out: it then lands in shared state that outlives this call.
inline QVariant evalJs(QWebEngineView* view, const QString& script, int timeoutMs = 15000)
{
    struct State
    {
        QVariant result;
        bool done = false;
        QEventLoop loop;
    };
    auto state = std::make_shared<State>();
    QTimer::singleShot(timeoutMs, &state->loop, &QEventLoop::quit);
    std::weak_ptr<State> weak = state;
    view->page()->runJavaScript(script, [weak](const QVariant& v) {
        if (auto s = weak.lock()) {
            s->result = v;
            s->done = true;
            s->loop.quit();
        }
    });
    if (!state->done)
        state->loop.exec();
    return state->result;
}

// The first page of a process can take long to start when the machine is busy: one trivial
// page, waited for generously, before the tests time their own pages.
inline bool warmUpWebEngine(int timeoutMs = 180000)
{
    QWebEngineView view;
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&view, &QWebEngineView::loadFinished, &loop, [&](bool) {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    view.setHtml(QStringLiteral("<p>ready</p>"));
    if (!finished)
        loop.exec();
    return finished
           && evalJs(&view, QStringLiteral("document.body.textContent"), 60000).toString() == QLatin1String("ready");
}

inline QJsonArray evalJsonArray(QWebEngineView* view, const QString& script)
{
    return QJsonDocument::fromJson(evalJs(view, script).toString().toUtf8()).array();
}

class MapService
{
public:
    ~MapService()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Starts the stand-in; false with error() telling why.
    bool start()
    {
        const QString src = QString::fromUtf8(CHROMALYNE_SOURCE_DIR);
        const QString ca = m_dir.path() + QStringLiteral("/ca");
        QProcess make;
        make.setProcessChannelMode(QProcess::MergedChannels);
        make.start(QStringLiteral("bash"), {src + QStringLiteral("/tools/make-test-ca.sh"), ca});
        if (!make.waitForFinished(60000) || make.exitCode() != 0) {
            m_error = QStringLiteral("make-test-ca.sh failed");
            return false;
        }
        m_caCert = ca + QStringLiteral("/ca.crt");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"),
                        {src + QStringLiteral("/tools/mapservice/mapservice.py"), QStringLiteral("--http"),
                         QStringLiteral("0"), QStringLiteral("--https"), QStringLiteral("0"), QStringLiteral("--cert"),
                         ca + QStringLiteral("/server.crt"), QStringLiteral("--key"),
                         ca + QStringLiteral("/server.key"), QStringLiteral("--untrusted"), QStringLiteral("0"),
                         QStringLiteral("--ucert"), ca + QStringLiteral("/untrusted.crt"), QStringLiteral("--ukey"),
                         ca + QStringLiteral("/untrusted.key"), QStringLiteral("--exit-with-stdin")});
        QByteArray line;
        for (int i = 0; i < 300 && !line.contains('\n'); ++i) {
            m_process.waitForReadyRead(100);
            line += m_process.readAllStandardOutput();
        }
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("http=(\\d+) https=(\\d+) untrusted=(\\d+)"))
                .match(QString::fromUtf8(line));
        if (!m.hasMatch()) {
            m_error = QStringLiteral("the map-service stand-in did not start: ") + QString::fromUtf8(line);
            return false;
        }
        m_http = m.captured(1).toInt();
        m_https = m.captured(2).toInt();
        m_untrusted = m.captured(3).toInt();
        useTrusted();
        setSetting(QStringLiteral("mapService/scriptUrl"), httpBase() + QStringLiteral("/maps/api/js"));
        setSetting(QStringLiteral("mapService/ownMarkerPictureUrl"), httpBase() + QStringLiteral("/Moi.png"));
        setSetting(QStringLiteral("mapService/caCertificates"), m_caCert);
        setSetting(QStringLiteral("mapService/scriptKey"), scriptKey());
        setSetting(QStringLiteral("mapService/webServiceKey"), webKey());
        return true;
    }

    void useTrusted() { setSetting(QStringLiteral("mapService/webServiceUrl"), httpsBase()); }
    void useUntrusted()
    {
        setSetting(QStringLiteral("mapService/webServiceUrl"), QStringLiteral("https://127.0.0.1:%1").arg(m_untrusted));
    }

    QString error() const { return m_error; }
    QString httpBase() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_http); }
    QString httpsBase() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_https); }
    // The same service behind a certificate of no known authority.
    QString untrustedBase() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_untrusted); }

    // Every request target the stand-in received (path and query as sent), oldest first.
    QStringList requests() const
    {
        QStringList out;
        const QJsonArray a = QJsonDocument::fromJson(get(QStringLiteral("/__requests"))).array();
        for (const auto& v : a)
            out << v.toString();
        return out;
    }
    void resetRequests() const { get(QStringLiteral("/__reset")); }

private:
    QByteArray get(const QString& path) const
    {
        QNetworkAccessManager nam;
        QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(httpBase() + path)));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        const QByteArray body = reply->readAll();
        delete reply;
        return body;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
    QString m_caCert;
    int m_http = 0;
    int m_https = 0;
    int m_untrusted = 0;
};

// The text the map page shows in place of the map ("" while it does not show it).
inline QString unavailableText(QWebEngineView* view)
{
    return evalJs(view, QStringLiteral("(function () { var e = document.getElementById('map_unavailable');"
                                       " return e && getComputedStyle(e).display !== 'none'"
                                       " ? e.querySelector('h2').textContent + '\\n' + e.querySelector('p').textContent"
                                       " : ''; })()"))
        .toString();
}

// What the page shows of its state, for a test that waited in vain for the map.
inline QString pageState(QWebEngineView* view)
{
    return view->url().scheme() + QLatin1Char(' ')
           + evalJs(view,
                    QStringLiteral(
                        "document.readyState + ' google:' + typeof google + ' qt:' + typeof qt"
                        " + ' bridge:' + typeof myObject + ' map:' + (typeof map !== 'undefined' && map !== null)"),
                    5000)
                 .toString();
}

} // namespace MapTest

// A Qt Test main for tests that show web pages. The process ends without tearing WebEngine
// down: in single-process mode its shutdown can wait forever on its own threads. The test
// object (servers, temporary folders) is destroyed first.
#define MAPTEST_MAIN(TestClass)                                                                                        \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        MapTest::prepareWebEngine();                                                                                   \
        auto* app = new QApplication(argc, argv);                                                                      \
        int rc = 0;                                                                                                    \
        {                                                                                                              \
            TestClass tc;                                                                                              \
            QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
            rc = QTest::qExec(&tc, argc, argv);                                                                        \
        }                                                                                                              \
        Q_UNUSED(app);                                                                                                 \
        fflush(stdout);                                                                                                \
        fflush(stderr);                                                                                                \
        _exit(rc);                                                                                                     \
    }
