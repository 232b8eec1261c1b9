#pragma once

// The main window inside the test process, logged in, over the fixture's database server and
// the cloud test server, with shade guides beside the test program so that case windows open.
// The window's own server start is pointed at a folder without a server (the fixture's one
// keeps the data); the second phase runs until the user page shows, then a user is logged in
// by hand. Closing the window ends the process, so the tests only ever delete it.

#include "casefixture.h"

#include <credentialstore.h>
#include <dbfixture.h>
#include <fichebutton.h>
#include <fichefixture.h>
#include <flowlayout.h>
#include <hueward.h>
#include <hueward_form.h>
#include <societe.h>
#include <societefixture.h>
#include <sql_tools.h>
#include <utilisateur.h>

#include <QSettings>
#include <QTcpServer>
#include <QWindow>

#include <functional>
#include <memory>

class CaseWorld
{
public:
    static constexpr uint USER_CLOUD_ID = 57;

    CaseWorld() : fx(std::make_unique<DbFixture>()) {}
    ~CaseWorld() { delete window; }

    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // False (with why) when the window could not be reached.
    bool start()
    {
        if (!fx->ok())
            return fail(fx->error());
        if (!fx->cloudOk())
            return fail(fx->cloudError());
        if (!CaseFixture::writeGuides())
            return fail(QStringLiteral("shade guides"));
        fx->clearLocal({"fiche", "societe", "utilisateur", "societeData", "contact"});
        fx->clearCloud({"fiche", "societe", "utilisateur", "societeData", "commandes", "log", "notification",
                        "changelog", "Logiciel_version"});
        const QString login = laboratory ? DbFixture::labLogin() : DbFixture::cloudLogin();
        const QString password = laboratory ? DbFixture::labPassword() : DbFixture::cloudPassword();
        cloudCompanyId = SocieteFixture::seedCloudCompany(*fx, login, {{"nom", "Labo Lumière"}});
        if (!cloudCompanyId)
            return fail(QStringLiteral("cloud company"));
        const uint companyId = SocieteFixture::seedLocalCompany(
            *fx, login, password, {{"nom", "Labo Lumière"}, {"idCloud", cloudCompanyId}, {"nb_util", 1}});
        if (!companyId)
            return fail(QStringLiteral("local company"));
        userId = fx->insertLocal("utilisateur", {{"nom", "Martin"},
                                                 {"prenom", "Paul"},
                                                 {"telephone", "Dr"},
                                                 {"idSociete", companyId},
                                                 {"idCloud", USER_CLOUD_ID},
                                                 {"date", QDateTime(QDate(2020, 1, 1), QTime(8, 0))}});
        if (!userId)
            return fail(QStringLiteral("user"));
        DbFixture::setSetting(QStringLiteral("MobileApp/port"), freePort());
        DbFixture::setSetting(QStringLiteral("MobileApp/bindAddress"), QStringLiteral("127.0.0.1"));
        DbFixture::setSetting(QStringLiteral("wifiDevice/commandPort"), freePort());
        DbFixture::setSetting(QStringLiteral("wifiDevice/answerPort"), freePort());
        DbFixture::setSetting(QStringLiteral("wifiDevice/dataPort"), freePort());
        DbFixture::setSetting(QStringLiteral("Database/localPasswordFile"),
                              fx->bddFolder() + QStringLiteral("/hueward.pwd"));
        DbFixture::setSetting(QStringLiteral("Database/folder"), fx->home().path() + QStringLiteral("/no-server"));
        Hueward::DOCUMENTS_PATH = fx->home().chromalyneDocuments();
        if (beforeWindow)
            beforeWindow();
        window = new Hueward(nullptr);
        QSettings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE")).remove(QStringLiteral("Database/folder"));
        window->sqlTools->setCredentialStore(&store);
        window->show();
        if (!QTest::qWaitFor([this] { return window->windowHandle() && window->windowHandle()->isVisible(); }, 120000))
            return fail(QStringLiteral("window never shown"));
        window->user->idUtilisateur = qint32(userId);
        window->user->idCloud = USER_CLOUD_ID;
        window->user->nom = QStringLiteral("Martin");
        window->user->prenom = QStringLiteral("Paul");
        return true;
    }

    // Closes every case window and empties the records (local and cloud) between tests.
    void reset()
    {
        qDeleteAll(window->openedFiches);
        window->openedFiches.clear();
        window->downloadList.clear();
        window->lastOpenedFiche = 0;
        window->setEnabled(true);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        while (QLayoutItem* item = window->ficheCoursLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        fx->clearLocal({"fiche", "societeData"});
        fx->clearCloud({"fiche", "commandes", "log", "societeData"});
        QDir(window->bddFolder + QStringLiteral("/tmp")).removeRecursively();
    }

    // A local record of the logged user, its measurement whole unless `planes` is given.
    uint insert(FicheSeed seed, const QByteArray& planes = QByteArray())
    {
        seed.idUser = userId;
        seed.idCloudUser1 = seed.idCloudUser1 ? seed.idCloudUser1 : USER_CLOUD_ID;
        QVariantMap row = CaseFixture::record(seed);
        if (!planes.isEmpty())
            row.insert(QStringLiteral("carte_dent"), qCompress(planes, 9));
        return fx->insertLocal(QStringLiteral("fiche"), row);
    }

    // A tile for the case, as the list gives it: found by its accessible name.
    FicheButton* addTile(uint idFiche)
    {
        auto* tile = new FicheButton(true);
        tile->setFicheId(idFiche);
        tile->setAccessibleName(QString::number(idFiche));
        tile->setCheckable(true);
        window->ficheCoursLayout->addWidget(tile);
        return tile;
    }

    QString markerPath(uint idFiche) const
    {
        return window->bddFolder + QStringLiteral("/tmp/") + QString::number(idFiche);
    }

    QString why;
    // The installation is a laboratory (its company logs in with the laboratory's account), not
    // a practice; set before start().
    bool laboratory = false;
    // Settings of a test that the window must find when it is built.
    std::function<void()> beforeWindow;
    std::unique_ptr<DbFixture> fx;
    CaseFixture::ExportFolderInHome exportFolder;
    MemoryCredentialStore store;
    Hueward* window = nullptr;
    uint cloudCompanyId = 0;
    uint userId = 0;

private:
    bool fail(const QString& what)
    {
        why = what + QStringLiteral(": ") + fx->lastError();
        return false;
    }
};
