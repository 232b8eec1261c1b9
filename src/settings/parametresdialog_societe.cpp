/*
 * Saves the company tab: seven values go to updateSociete by position, and only after it succeeds
 * are they copied into m_company, synchronised to the cloud and followed by the prosthesist
 * preferences.
 */
#include "parametresdialog.h"

#include "parametresdialog_form.h"
#include "settingshooks.h"

#include <societe.h>
#include <textedit.h>

#include <QDebug>

namespace {
const int kDescriptionMax = 1000;
}

void ParametresDialog::ValidSociete()
{
    QString values[7];
    values[0] = ui->supeditnom->text();
    values[1] = ui->supeditecompl->text();
    values[2] = ui->description->toPlainText().left(kDescriptionMax);
    values[3] = ui->supedittel->text();
    // Derived from the login, not from a widget: "1" if it starts with 1, otherwise "0", also when
    // it is empty.
    values[4] =
        m_company->login.startsWith(QLatin1Char('1')) ? QStringLiteral("1") : QStringLiteral("0");
    QString page = ui->supEditPageWeb->text();
    // A scheme found anywhere in the text counts, and the combo's choice is then ignored.
    if (!page.contains(QLatin1String("http://")) && !page.contains(QLatin1String("https://")))
        page.prepend(ui->cbHttps->currentText());
    values[5] = page;
    values[6] = ui->leMailAddress->text();
    if (!m_company->updateSociete(values))
        return;
    m_company->nom = values[0];
    m_company->complement_nom = values[1];
    m_company->description = values[2];
    m_company->telephone = values[3];
    m_company->type = values[4];
    m_company->marketURL = values[5];
    m_company->setMail(values[6]);
    m_company->synchroniseCloud();
    saveProsthesistPreferences();
}

void ParametresDialog::on_butadresse()
{
    // Any result other than 1 leaves the button's text as it was.
    if (SettingsHooks::societeAddress(m_company) == 1)
        ui->butAdresse->setText(m_company->adresse + QLatin1Char(' ') + m_company->code_postal
                                + QLatin1Char(' ') + m_company->ville);
}
