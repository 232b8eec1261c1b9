#pragma once

#include <QUrl>
#include <QWebEnginePage>

// The page of a laboratory's own web site, shown in the lab search window. It has no bridge to
// the program and no plugins, reads no local files, and hands every link that leaves the site
// (and every window it tries to open) to the system browser, http and https only.
class LabWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit LabWebPage(QObject* parent = nullptr);

    // The site whose pages stay in the view: scheme, host and port of the loaded address.
    void setSite(const QUrl& url) { m_site = url; }
    static bool isWebAddress(const QUrl& url);
    // Opens the address in the system browser when it is an http or https address.
    static void openOutside(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    QUrl m_site;
};
