#pragma once

// The main window built inside the test process over the fixture's database server: the
// window's own server start is pointed at a folder without a server (so the fixture's one
// keeps the data), and the second phase is let run until the user page shows. Closing the
// window ends the process, so these tests never close it; deleting it stops its watcher.

#include "startupworld.h"

#include <credentialstore.h>
#include <hueward.h>
#include <hueward_form.h>
#include <sql_tools.h>

#include <QSettings>
#include <QWindow>

#include <memory>

class WindowWorld
{
public:
    explicit WindowWorld(DbFixture& fx) : m_fx(fx), m_world(fx) {}
    ~WindowWorld() { release(); }

    StartupWorld& startup() { return m_world; }

    // Company (on the cloud when cloudCompany) and users; then the window, on its user page.
    // False (with why()) when it could not be reached.
    bool open(bool cloudCompany, const QList<QStringList>& users, bool lab = false)
    {
        const QString login = lab ? DbFixture::labLogin() : DbFixture::cloudLogin();
        const QString password = lab ? DbFixture::labPassword() : DbFixture::cloudPassword();
        release();
        if (!m_world.seed(false))
            return fail("server");
        m_fx.clearCloud({"fiche", "societe", "utilisateur", "societeData", "commandes"});
        uint cloudId = 0;
        if (cloudCompany) {
            cloudId = SocieteFixture::seedCloudCompany(m_fx, login, {{"nom", "Cabinet Lumière"}});
            if (!cloudId)
                return fail("cloud company");
        }
        companyId = SocieteFixture::seedLocalCompany(
            m_fx, login, password, {{"nom", "Cabinet Lumière"}, {"idCloud", cloudId}, {"nb_util", users.size()}});
        if (!companyId)
            return fail("local company");
        QDateTime when(QDate(2020, 1, 1), QTime(8, 0));
        for (const QStringList& u : users) {
            if (!m_fx.insertLocal("utilisateur", {{"nom", u.value(0)},
                                                  {"prenom", u.value(1)},
                                                  {"telephone", u.value(2)},
                                                  {"idSociete", companyId},
                                                  {"idCloud", u.value(3).toUInt()},
                                                  {"date", when}}))
                return fail("user");
            when = when.addSecs(60);
        }
        StartupWorld::isolatePeers();
        const QString pwd = m_fx.bddFolder() + QStringLiteral("/hueward.pwd");
        DbFixture::setSetting(QStringLiteral("Database/localPasswordFile"), pwd);
        DbFixture::setSetting(QStringLiteral("Database/folder"), m_fx.home().path() + QStringLiteral("/no-server"));
        Hueward::DOCUMENTS_PATH = m_fx.home().chromalyneDocuments();
        window = new Hueward(nullptr);
        QSettings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE")).remove(QStringLiteral("Database/folder"));
        window->sqlTools->setCredentialStore(&store);
        window->show();
        if (!QTest::qWaitFor([this] { return window->windowHandle() && window->windowHandle()->isVisible(); }, 60000))
            return fail("window never shown");
        return true;
    }

    void release()
    {
        delete window;
        window = nullptr;
        store.clear();
    }

    QString why() const { return m_why; }

    Hueward* window = nullptr;
    uint companyId = 0;
    MemoryCredentialStore store;

private:
    bool fail(const QString& what)
    {
        m_why = what + QStringLiteral(": ") + m_fx.lastError();
        return false;
    }

    DbFixture& m_fx;
    StartupWorld m_world;
    QString m_why;
};
