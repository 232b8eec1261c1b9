/*
 * Handles the lab side of a case: choosing the lab that receives it, showing the details of the
 * other company, and attaching a user to the order. The receiver is described by two ids that are
 * read together: idCloudSociete2 for a lab known to the cloud, or idCloudUser2 with
 * idCloudSociete2 at zero for a contact entered by hand. setCollaborateur writes that pair, and
 * showCompanyInformation and updateButCollaboOnContactUpdat use it to decide where names and
 * details come from. In the changes made here, the database call comes before the members are
 * updated.
 */
#include "fiche.h"

#include "fiche_form.h"
#include "qmessageboxx.h"
#include "societe.h"
#include "sql_tools.h"
#include "utilisateur.h"

#if __has_include("contacts.h")
#include "contacts.h"
#define CHROMALYNE_HAS_CONTACTS 1
#endif

#include <QGridLayout>
#include <QLabel>
#include <QSqlQuery>
#include <QSqlRecord>

void fiche::chooseACollaborateur()
{
    // The lab can be chosen only while avancement is 0; after that the same action just displays
    // the company details.
    if (avancement != 0) {
        showCompanyInformation();
        return;
    }
    // Logins that begin with "1" are treated as laboratory accounts and may not choose a lab.
    // Without a societe this test is skipped.
    if (societe && societe->login.startsWith(QLatin1Char('1'))) {
        qmessageboxx box;
        box.setWindowTitle(tr("Attention"));
        box.setText(tr("Un compte laboratoire ne peut pas choisir de laboratoire."));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return;
    }
#ifdef CHROMALYNE_HAS_CONTACTS
    Contacts dialog(sqlTools, user, societe ? societe->idCloud : 0, societe, nullptr);
    QObject::connect(&dialog, &Contacts::contactClicked, this, &fiche::setCollaborateur);
    QObject::connect(&dialog, &Contacts::contactUpdated, this,
                     &fiche::updateButCollaboOnContactUpdat);
    dialog.exec();
#else
    qWarning("fiche::chooseACollaborateur() : the favourite-labs dialog is not part of this build");
#endif
}

// Turns a result row into label and value pairs by column position, so it depends on the column
// order of the queries in showCompanyInformation. The two layouts differ: the city is column 5 and
// the phone column 7 for a practice, but 4 and 6 for a lab. Only the lab layout can gain the
// e-mail row.
QList<QPair<QString, QString>> fiche::companyInformationRows(const QSqlRecord& row,
                                                             bool handEntered, bool practiceLayout)
{
    // An index past the end gives an empty text, so an empty record still produces every label.
    auto v = [&row](int i) { return i < row.count() ? row.value(i).toString() : QString(); };
    const QString blanks(32, QLatin1Char(' '));
    QList<QPair<QString, QString>> rows;
    if (practiceLayout) {
        rows = {{tr("Société : "), v(0)}, {tr("Emmeteur : "), v(1) + QLatin1Char(' ') + v(2)},
                {tr("Adresse : "), v(3)}, {tr("Code postal : "), v(4) + blanks},
                {tr("Ville : "), v(5)},   {tr("Téléphone : "), v(7)},
                {QString(), QString()},   {tr("Activité :"), tr("Praticien")}};
        return rows;
    }
    rows = {{tr("Société : "), v(0)}, {tr("Complément : "), v(1)},
            {tr("Adresse : "), v(2)}, {tr("Code postal : "), v(3) + blanks},
            {tr("Ville : "), v(4)},   {tr("Téléphone : "), v(6)},
            {QString(), QString()},   {tr("Activité :"), tr("Prothésiste")}};
    if (handEntered)
        rows.append({tr("Email :"), v(8)});
    return rows;
}

// Picks the query from who is looking. With our id 5, idCloudSociete 5 and idCloudSociete2 9, the
// lab 9 is looked up and the lab layout used. With our id 9 on that same case, the sender 5 is
// looked up and the practice layout used.
void fiche::showCompanyInformation()
{
    const bool handEntered = idCloudUser2 != 0 && idCloudSociete2 == 0;
    const uint ours = societe ? societe->idCloud : 0;
    QSqlQuery q;
    if (handEntered)
        q = sqlTools->getColInfoOffline(idCloudUser2);
    else if (idCloudSociete == ours)
        q = sqlTools->getColInfoExtended(idCloudSociete2);
    else
        q = sqlTools->getColInfoExtendedProt(idCloudSociete, idCloudUser1);
    // A size of -1 alone does not prove failure, as some database drivers cannot report a row
    // count; the query must also be inactive.
    if (q.size() < 0 && !q.isActive())
        return;
    QSqlRecord row;
    if (q.next())
        row = q.record();
    else
        row = QSqlRecord();
    const bool practiceLayout = !handEntered && idCloudSociete2 == ours;

    qmessageboxx box;
    box.setObjectName(QStringLiteral("companyInformationBox"));
    // A widget accepts only one layout, so the message box's own must go before the new grid can
    // be installed.
    delete box.layout();
    auto* grid = new QGridLayout(&box);
    box.setWindowTitle(tr("Informations sur la société :"));
    box.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/societe.png")));
    const QList<QPair<QString, QString>> rows =
        companyInformationRows(row, handEntered, practiceLayout);
    for (int r = 0; r < rows.size(); ++r) {
        // The blank pair keeps its number: grid row 6 stays without widgets and the activity value
        // is still named companyValue7.
        if (rows[r].first.isEmpty())
            continue;
        auto* text = new QLabel(rows[r].first, &box);
        auto* value = new QLabel(&box);
        // The values come from the database, so any markup in them is displayed as typed instead
        // of being rendered.
        value->setTextFormat(Qt::PlainText);
        value->setText(rows[r].second);
        value->setObjectName(QStringLiteral("companyValue%1").arg(r));
        grid->addWidget(text, r, 0);
        grid->addWidget(value, r, 1);
    }
    box.exec();
}

void fiche::setCollaborateur(QString contact)
{
    // A lab's name may hold a ";": it is the rest of the text.
    const Contacts::Pick pick = Contacts::readPayload(contact);
    const uint labId = pick.contactIdCloud;
    const uint contactId = pick.idContact;
    const QString name = pick.name;
    emit setUiInactive();
    // A non-zero lab id means a cloud lab, otherwise the contact is a local one. The other id is
    // reset to 0 each time, because a leftover value would make showCompanyInformation query the
    // wrong source.
    if (labId != 0) {
        sqlTools->updateCollaborateurCloud(idFiche, labId, name);
        idCloudSociete2 = labId;
        idCloudUser2 = 0;
    } else {
        sqlTools->updateCollaborateurLocal(idFiche, contactId, name);
        idCloudSociete2 = 0;
        idCloudUser2 = contactId;
    }
    nom_societe2 = name;
    ui->butCollaborateur->setText(name);
    ui->butVal->setIconSize(QSize(70, 70));
    ui->butVal->setVisible(true);
    ui->butVal->setEnabled(true);
    ui->butVal->setText(tr("ENVOYER") + QStringLiteral("\n________"));
    ui->butVal->setToolTip(tr("ENVOYER"));
    emit ficheStringChanged(idFiche);
    emit setUiActive();
}

void fiche::updateButCollaboOnContactUpdat()
{
    // Only a hand-entered contact has its name read again; the name of a cloud lab is left as it
    // is. contactChanged is emitted in both cases.
    if (idCloudUser2 != 0 && idCloudSociete2 == 0) {
        nom_societe2 = sqlTools->getContactNameWithIdContact(idCloudUser2);
        ui->butCollaborateur->setText(nom_societe2);
    }
    emit contactChanged();
}

bool fiche::associateUser2ToFiche(uint idFiche_, uint idCloudFiche_, uint idCloudUser)
{
    // The order is fixed: local record id, cloud record id, then the user's cloud id.
    const uint ids[3] = {idFiche_, idCloudFiche_, idCloudUser};
    // The take is conditional on the cloud: another user of the laboratory may have won it.
    const bool taken = sqlTools->associateuser2ToFiche(ids);
    if (!taken) {
        setVisualisation(true);
        if (isVisible()) {
            qmessageboxx box;
            box.setWindowTitle(tr("Attention"));
            box.setText(tr("La commande n'a pas pu vous être attribuée : elle a peut-être déjà été "
                           "acceptée par un "
                           "autre utilisateur. Elle reste en lecture seule."));
            box.setStandardButtons(QMessageBox::Ok);
            box.exec();
        }
        return false;
    }
    // Set only after the take has succeeded, so a refused take leaves the previous receiver in
    // place.
    idCloudUser2 = idCloudUser;
    return true;
}
