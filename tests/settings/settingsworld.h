#pragma once

// The world of a settings test: the program's database server and the cloud test server with
// one company (a practice, a laboratory, or a practice not yet on the cloud) and its logged-in
// user, loaded into the program's own objects as the main window loads them. Header only, for
// the tests of this folder.

#include <credentialstore.h>
#include <dbfixture.h>
#include <societe.h>
#include <societefixture.h>
#include <sql_tools.h>
#include <utilisateur.h>

#include <QTcpServer>

#include <memory>

class SettingsWorld
{
public:
    enum Kind { Practice, Lab, NoCloud };

    explicit SettingsWorld(DbFixture& fx) : m_fx(fx) {}

    // Clears both databases and builds the company, its cloud row and the user. False (with
    // why()) when something could not be stored.
    bool build(Kind kind)
    {
        release();
        m_fx.clearLocal({"fiche", "societe", "utilisateur", "societeData", "contact"});
        m_fx.clearCloud({"fiche", "societe", "utilisateur", "societeData", "commandes"});
        const bool lab = kind == Lab;
        login = lab ? DbFixture::labLogin() : DbFixture::cloudLogin();
        password = lab ? DbFixture::labPassword() : DbFixture::cloudPassword();
        cloudCompany =
            SocieteFixture::seedCloudCompany(m_fx, login, {{"nom", lab ? "Laboratoire Azur" : "Cabinet Lumière"}});
        if (!cloudCompany)
            return fail("cloud company");
        localCompany = SocieteFixture::seedLocalCompany(m_fx, login, password,
                                                        {{"idCloud", kind == NoCloud ? 0u : cloudCompany},
                                                         {"nom", lab ? "Laboratoire Azur" : "Cabinet Lumière"},
                                                         {"data_varChar1", ""},
                                                         {"nb_util", 1}});
        if (!localCompany)
            return fail("local company");
        sql = std::make_unique<SQL_tools>();
        sql->setCredentialStore(&store);
        sql->updateVersion(1.201f);
        company = std::make_unique<societe>(sql.get());
        if (!company->connect())
            return fail("company connect");
        if (!sql->addUser({"Martin", "Paul", "Dr."}, localCompany))
            return fail("local user");
        userId = m_fx.scalarLocal("SELECT MAX(idUtilisateur) FROM utilisateur").toUInt();
        cloudUser = SocieteFixture::seedCloudUser(m_fx, cloudCompany, "Martin", "Paul");
        if (!cloudUser
            || !m_fx.execLocal("UPDATE utilisateur SET idCloud = ? WHERE idUtilisateur = ?", {cloudUser, userId}))
            return fail("cloud user");
        user = std::make_unique<utilisateur>(sql.get());
        if (!user->connect(userId))
            return fail("user connect");
        return true;
    }

    void release()
    {
        user.reset();
        company.reset();
        sql.reset();
        store.clear();
    }

    // Points the program's cloud connections at a port where nothing listens; back with
    // cloudUp().
    void cloudDown()
    {
        if (m_savedPort == 0) {
            m_savedHost = SQL_tools::dbCloudIp;
            m_savedPort = SQL_tools::dbPort;
        }
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        SQL_tools::dbCloudIp = QStringLiteral("127.0.0.1");
        SQL_tools::dbPort = port;
    }
    void cloudUp()
    {
        if (m_savedPort != 0) {
            SQL_tools::dbCloudIp = m_savedHost;
            SQL_tools::dbPort = m_savedPort;
        }
    }

    QString why() const { return m_why; }

    QString login;
    QString password;
    uint cloudCompany = 0;
    uint localCompany = 0;
    uint userId = 0;
    uint cloudUser = 0;
    MemoryCredentialStore store;
    std::unique_ptr<SQL_tools> sql;
    std::unique_ptr<societe> company;
    std::unique_ptr<utilisateur> user;

private:
    bool fail(const QString& what)
    {
        m_why = what + QStringLiteral(": ") + m_fx.lastError();
        return false;
    }

    DbFixture& m_fx;
    QString m_why;
    QString m_savedHost;
    int m_savedPort = 0;
};
