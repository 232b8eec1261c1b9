#pragma once

// Ground of the window tests of the labs area: the program's database server and the cloud
// test server (DbFixture), the map-service stand-in, the company of the installation loaded
// from a seeded local row, and a way to drive a window while its own event loop runs.

#include "mapservicefixture.h"

#include <dbfixture.h>
#include <modalcloser.h>
#include <societefixture.h>

#include <societe.h>
#include <sql_tools.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>

#include <functional>
#include <memory>

namespace LabsTest {

// Processes events until pred() holds; false on time-out.
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Runs `driver` on the first modal window that `run` opens (a dialog in exec(), an
// application-modal window), from inside that window's event loop. When the driver failed the
// test and left the window open, the window is closed so that `run` returns. Message boxes
// are answered by a ModalCloser of the test, which must first be given a handler that takes
// the window itself (absorb()): the closer sees that window as the first modal one.
inline void driveModal(const std::function<void(QWidget*)>& driver, const std::function<void()>& run)
{
    QPointer<QWidget> window;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        poll.stop();
        window = w;
        driver(window);
        if (window && window->isVisible() && QTest::currentTestFailed())
            window->close();
    });
    poll.start();
    run();
    poll.stop();
}

// A closer answer that leaves the window it gets alone (the window the test drives).
inline void absorb(ModalCloser& closer)
{
    closer.handleNext([](QWidget*) { return true; });
}

// The company of the installation: a cloud row and the local row pointing at it, loaded.
struct Company
{
    uint idCloud = 0;
    std::unique_ptr<SQL_tools> sql;
    std::unique_ptr<societe> soc;

    bool seed(DbFixture& fx, const QVariantMap& local = {})
    {
        fx.clearLocal({"societe", "contact", "fiche"});
        fx.clearCloud({"societe", "collaboration"});
        idCloud = SocieteFixture::seedCloudCompany(fx, DbFixture::cloudLogin(),
                                                   {{"type", 0}, {"rawAdresseData", ""}, {"lat", 0}, {"lon", 0}});
        if (idCloud == 0)
            return false;
        QVariantMap row{{"idCloud", idCloud}, {"rawAdresseData", ""}, {"pays", ""}, {"ville", ""},
                        {"code_postal", ""},  {"adresse", ""},        {"lat", 0},   {"lon", 0},
                        {"idPlace", ""}};
        for (auto it = local.cbegin(); it != local.cend(); ++it)
            row[it.key()] = it.value();
        if (SocieteFixture::seedLocalCompany(fx, DbFixture::cloudLogin(), DbFixture::cloudPassword(), row) == 0)
            return false;
        soc.reset();
        sql = std::make_unique<SQL_tools>();
        soc = std::make_unique<societe>(sql.get());
        return soc->connect();
    }
};

} // namespace LabsTest
