#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

#include <credentialstore.h>

class Ui_ParametresDialog;
class utilisateur;
class societe;
class SQL_tools;
class usb_device;
class wifi_device;
class messenger;

// The settings window: six tabs (user, company, administration, device, backups,
// preferences) and "Valider". The main window creates it once and, before every display,
// calls initialize() and then exec(). It talks back to the main window by its signals.
class ParametresDialog : public QDialog
{
    Q_OBJECT
public:
    ParametresDialog(utilisateur* user, societe* company, SQL_tools* sql, usb_device* usb,
                     wifi_device* wifi, messenger* messages);
    ~ParametresDialog() override;

    // The documents folder followed by "/CHROMALYNE/"; every default folder of the dialog is
    // built on it. Set from the system's first Documents location when the first dialog is
    // made, unless it was set before.
    static QString DOCUMENTS_PATH;

    void initialize();
    void refresh();

    // The archive folder in use (ends in "/").
    QString archivePath() const { return m_archivePath; }

    // The form, for the main window's wiring and for tests.
    Ui_ParametresDialog* form() const { return ui; }

    // The preference text built from the tab (the stored form), with `folder` as its folder.
    QString preferencesText(const QString& folder) const;
    // Applies a stored text to the tab (defaults first); false when the text is empty.
    bool applyPreferencesText(const QString& text);

    // Whether the firmware line carries the serial number: the last eight characters of the
    // version split at "_" read as a year and a month after February 2018.
    static bool firmwareShowsSerial(const QString& version);

signals:
    void loadingStart();
    void loadingInc(int step);
    void loadingStop();
    void goToUserPage();
    void buildFicheList(QString filter);
    void archiveDirChanged(QString dir);

public slots:
    void on_clbDeleteAccount_clicked();
    void on_supbutsave_clicked();
    void ValidUtilisateur();
    void ValidSociete();
    void on_supbutmemoireAppareil_clicked();
    void on_user_but_save_fiche_clicked();
    void on_user_but_restaure_fiche_clicked();
    void mailChanged();
    void testEmail();
    void on_butadresse();
    void changeTeintier();
    void butMailClicked();
    void savePath();
    void deleteMail();
    void on_butValider_clicked();
    void saveContacts();
    void restoreContacts();
    void resetProsthesistPreferences();
    bool loadProsthesistPreferences();
    bool saveProsthesistPreferences();
    void on_tbInfoUserMail_clicked();
    void on_tbUserMailServer_clicked();
    void on_tbSocieteMailInfo_clicked();

private:
    void setUpArchivePath();
    void fillFirmwareLine();
    void showInformation(const QString& text);
    void showBox(const QString& title, const QString& text);
    // The box of a tested mail account that could not be stored, with what to do.
    void showMailSaveFailure(CredentialStore::Status status);
    // "Supprimer" cleared the account but the keyring kept its password.
    void showMailRemoveFailure(CredentialStore::Status status);
    // Runs job on the global pool, polling it (loadingInc(1) and 10 ms each turn), then emits
    // loadingStop().
    template <typename R, typename F>
    R poll(F job);

    Ui_ParametresDialog* ui;
    QString m_archivePath;
    utilisateur* m_user;
    societe* m_company;
    SQL_tools* m_sql;
    usb_device* m_usb;
    wifi_device* m_wifi;
    messenger* m_messages;
};
