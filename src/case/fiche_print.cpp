/*
 * Collects the texts of an order form into one flat list whose positions are fixed by an enum.
 * infoPrinterCommande starts from empty strings and fills in the shade guide, patient, sending
 * company, laboratory, user and order number. The company data comes from the local company, a
 * local contact or the cloud, and the helpers bring these sources to the same six fields. A source
 * without an answer leaves its positions empty or with a bare name, so the positions do not shift.
 */
#include "fiche.h"

#include "fiche_form.h"
#include "image.h"
#include "shade_guide.h"
#include "societe.h"
#include "sql_tools.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The gaps are room for blocks: a company takes six places, so Sender covers 3 to 8 and Lab 9 to
// 14. The user takes 15 to 17, and 18 stays empty.
enum Item {
    GuideName = 0,
    Sex = 1,
    Age = 2,
    Sender = 3,
    Lab = 9,
    UserSurname = 15,
    OrderNumber = 19,
    ItemCount = 20
};

// name, complement, address, postcode, town, telephone
void putCompany(QStringList& items, int first, const QStringList& six)
{
    // value(i) yields an empty string past the end, so an empty list blanks the six places instead
    // of failing.
    for (int i = 0; i < 6; ++i)
        items[first + i] = six.value(i);
}

QStringList ownCompany(const ::societe* company)
{
    if (!company)
        return {};
    return {company->nom,         company->complement_nom, company->adresse,
            company->code_postal, company->ville,          company->telephone};
}

// The first row of the cloud company, or nothing when the cloud has none (or cannot be reached).
QStringList cloudCompany(SQL_tools* sql, uint idSocieteCloud)
{
    const SqlColumnMap map = sql->getSocieteInformation(idSocieteCloud);
    // A missing column gives an empty list here, which is how an absent company is recognised.
    if (map.value(QStringLiteral("nom")).isEmpty())
        return {};
    QStringList six;
    for (const char* column :
         {"nom", "complement_nom", "adresse", "code_postal", "ville", "telephone"})
        six << map.value(QLatin1String(column)).value(0).toString();
    return six;
}

QStringList contactCompany(QSqlQuery& q)
{
    // The query may already stand on its row; calling next() then would step past it. The same
    // test guards the user query below.
    if (!q.isValid() && !q.next())
        return {};
    QStringList six;
    for (const char* column :
         {"contactName", "contactCplName", "adresse", "contactZip", "contactCity", "contactPhone"})
        six << q.value(QLatin1String(column)).toString();
    return six;
}

} // namespace

QString fiche::typeCommandeString() const
{
    return typeProthese == 1 ? tr("Adjointe") : tr("Conjointe");
}

QStringList fiche::infoPrinterCommande()
{
    QStringList items;
    for (int i = 0; i < ItemCount; ++i)
        items << QString();

    if (analyse && teintierIndex >= 0 && teintierIndex < analyse->teintiers.size())
        items[GuideName] = analyse->teintiers.at(teintierIndex).name;
    if (ui && ui->comboSexe)
        items[Sex] = ui->comboSexe->currentText();
    bool isNumber = false;
    // Age is read from the field's text, not from the member; text that is no number prints as 0.
    const int typedAge = ui && ui->comboAge ? ui->comboAge->text().toInt(&isNumber, 10) : 0;
    items[Age] = QString::number(isNumber ? typedAge : 0);

    const uint ownCloudId = societe ? societe->idCloud : 0;

    // Sending company: the cloud's row for an order received from another company.
    if (idCloudFiche != 0 && idCloudSociete != ownCloudId) {
        // Without a cloud row just the company name known to the case is printed, and the other
        // five places stay empty.
        const QStringList six = sqlTools ? cloudCompany(sqlTools, idCloudSociete) : QStringList();
        if (!six.isEmpty())
            putCompany(items, Sender, six);
        else
            items[Sender] = nom_societe1;
    } else {
        putCompany(items, Sender, ownCompany(societe));
    }

    // Laboratory: ourselves, a local contact (known to the cloud or typed by hand), the cloud.
    if (idCloudSociete2 == ownCloudId) {
        putCompany(items, Lab, ownCompany(societe));
    } else {
        QStringList six;
        if (sqlTools) {
            // When idCloudSociete2 is 0, idCloudUser2 serves as the id of a local contact;
            // sendOrder looks up the address by the same rule.
            QSqlQuery q = idCloudSociete2 != 0 ? sqlTools->getContact(idCloudSociete2)
                                               : sqlTools->getContactWithIdContact(idCloudUser2);
            six = contactCompany(q);
            if (six.isEmpty())
                six = cloudCompany(sqlTools, idCloudSociete2);
        }
        if (!six.isEmpty())
            putCompany(items, Lab, six);
        else
            items[Lab] = nom_societe2;
    }

    // Sending user: from the cloud for a record that went there, otherwise the local row.
    if (sqlTools) {
        if (idCloudUser1 != 0 && idCloudFiche != 0) {
            // These three must arrive in the order of the local branch: surname, first name,
            // telephone.
            const QStringList three = sqlTools->selectUserCloud(idCloudUser1);
            for (int i = 0; i < 3; ++i)
                items[UserSurname + i] = three.value(i);
        } else {
            QSqlQuery q = sqlTools->selectUser(idUser);
            if (q.isValid() || q.next()) {
                items[UserSurname] = q.value(QStringLiteral("nom")).toString();
                items[UserSurname + 1] = q.value(QStringLiteral("prenom")).toString();
                items[UserSurname + 2] = q.value(QStringLiteral("telephone")).toString();
            }
        }
    }

    items[OrderNumber] = numBonCommande;
    return items;
}
