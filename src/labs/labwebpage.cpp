/*
 * Decides for each navigation of a laboratory's page whether it stays in the view, goes to the
 * system browser or is dropped. Clicked links are compared with the address given to setSite, so
 * that must be set before the user can click. New windows get a throwaway page whose first address
 * is passed to openOutside.
 */
#include "labwebpage.h"

#include <QDesktopServices>
#include <QWebEngineSettings>

namespace {

// A page that never shows: the first address it is asked to load goes to the system browser.
class OutsidePage : public QWebEnginePage
{
public:
    explicit OutsidePage(QObject* parent) : QWebEnginePage(parent) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        LabWebPage::openOutside(url);
        // Deferred, because the page is still inside its own method; a plain delete would pull it
        // away under the caller.
        deleteLater();
        return false;
    }
};

bool sameSite(const QUrl& a, const QUrl& b)
{
    // port() is -1 when the address names none, so a written port differs from an implied one.
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

} // namespace

LabWebPage::LabWebPage(QObject* parent) : QWebEnginePage(parent)
{
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}

bool LabWebPage::isWebAddress(const QUrl& url)
{
    return url.isValid()
           && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

void LabWebPage::openOutside(const QUrl& url)
{
    if (isWebAddress(url))
        QDesktopServices::openUrl(url);
}

bool LabWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (type == NavigationTypeLinkClicked && isMainFrame && !sameSite(url, m_site)) {
        openOutside(url);
        return false;
    }
    // Content the program sets itself (the logo page), and the lab's own site.
    if (url.scheme() == QLatin1String("data") || url.scheme() == QLatin1String("about"))
        return type == NavigationTypeTyped || type == NavigationTypeOther;
    return isWebAddress(url);
}

QWebEnginePage* LabWebPage::createWindow(WebWindowType)
{
    return new OutsidePage(this);
}
