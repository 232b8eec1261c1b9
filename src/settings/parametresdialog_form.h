/*
 * Gives the settings dialog one object through which its methods reach their widgets: they read
 * the typed values from these pointers when saving, and write to them when loading preferences or
 * answering a click. The pointers start out null, so setupUi has to run before any method that
 * goes through them. No setting is kept here: saved values live in the user and company objects
 * and in the preference text.
 */
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

#include <textedit.h>

// The form of the settings dialog, written in code: the widgets with their object names, the
// layout of the six tabs and the texts (retranslateUi). setupUi connects the dialog's "on_"
// slots by name, as a generated form does.
class Ui_ParametresDialog
{
public:
    QGridLayout* gridLayout = nullptr;
    QTabWidget* parametreWidget = nullptr;
    QCommandLinkButton* butValider = nullptr;

    // "Utilisateur"
    QWidget* tabUtilisateur = nullptr;
    QLabel* label_10 = nullptr;
    QLabel* label_2 = nullptr;
    QComboBox* combotitre = nullptr;
    QLabel* userlabnom = nullptr;
    QLineEdit* usereditnom = nullptr;
    QLabel* userlabprenom = nullptr;
    QLineEdit* usereditprenom = nullptr;
    QWidget* widUserMailAddress = nullptr;
    QLabel* label_9 = nullptr;
    QLabel* qlInfosMail = nullptr;
    QLabel* label_5 = nullptr;
    QToolButton* tbInfoUserMail = nullptr;
    QLineEdit* leMail = nullptr;
    QLabel* label_8 = nullptr;
    // Left empty, it stands for the stored password as long as leMail still holds the stored
    // address; a placeholder text then tells the user that one is kept.
    QLineEdit* leMailMdp = nullptr;
    QWidget* widgetMail = nullptr;
    QLabel* label_6 = nullptr;
    QToolButton* tbUserMailServer = nullptr;
    // When left empty, testEmail fills it with "smtp." and the domain of the address.
    QLineEdit* leServMail = nullptr;
    QLabel* label_7 = nullptr;
    // Its index, not its text, goes to Smtp and is stored as the account type, so reordering the
    // entries would change the meaning of accounts already stored.
    QComboBox* comboMail = nullptr;
    QPushButton* butmail = nullptr;
    // Enabled once an account is stored, and left enabled after an incomplete removal so that the
    // user can try again.
    QCommandLinkButton* butSupprMail = nullptr;
    QCommandLinkButton* butTestMail = nullptr;
    // The slot on_clbDeleteAccount_clicked is matched by this object name; renaming one without
    // the other loses the connection with no compile error.
    QCommandLinkButton* clbDeleteAccount = nullptr;

    // "Société"
    QWidget* tabSociete = nullptr;
    QLabel* suplabnom = nullptr;
    QLineEdit* supeditnom = nullptr;
    QLabel* suplabcomplementnom = nullptr;
    QLineEdit* supeditecompl = nullptr;
    QLabel* suplabville = nullptr;
    textEdit* description = nullptr;
    QLabel* label_11 = nullptr;
    // Its current text is put as it stands before a web address typed without a scheme, so an
    // entry has to be a complete prefix, slashes included.
    QComboBox* cbHttps = nullptr;
    QLineEdit* supEditPageWeb = nullptr;
    QLabel* label_23 = nullptr;
    QToolButton* tbSocieteMailInfo = nullptr;
    QLineEdit* leMailAddress = nullptr;
    QLabel* suplabtel = nullptr;
    QLineEdit* supedittel = nullptr;
    QLabel* label = nullptr;
    QCommandLinkButton* butAdresse = nullptr;

    // "Administration"
    QWidget* tab_2 = nullptr;
    QLabel* suplabLogin = nullptr;
    QLineEdit* supeditlogin = nullptr;
    QLabel* suplabidcloud = nullptr;
    QLabel* supidcloudvalue = nullptr;

    // "Appareil"
    QWidget* tabApp = nullptr;
    QCommandLinkButton* supbutmemoireAppareil = nullptr;
    QCommandLinkButton* butteintier = nullptr;
    QLabel* labelVersionEmbarque = nullptr;

    // "Sauvegarde"
    QWidget* tab = nullptr;
    QLabel* label_13 = nullptr;
    QCommandLinkButton* supbutsave = nullptr;
    QCommandLinkButton* user_but_save_fiche = nullptr;
    QCommandLinkButton* user_but_restaure_fiche = nullptr;
    QLabel* label_14 = nullptr;
    QCommandLinkButton* pbSaveContacts = nullptr;
    QCommandLinkButton* pbRestoreContacts = nullptr;
    QLabel* labBasePath = nullptr;
    QPushButton* pbChangeDirPath = nullptr;

    // "Préférences"
    QWidget* tabPreferences = nullptr;
    QLabel* qlGlobalPreferences = nullptr;
    QWidget* qwToothChart = nullptr;
    QLabel* qlTeethChart = nullptr;
    QRadioButton* qrbTeethChartClassic = nullptr;
    // Only this button of the pair is read when saving: unchecked means "classic".
    QRadioButton* qrbTeethChartUS = nullptr;
    QLabel* qlMeasureUnit = nullptr;
    QRadioButton* qrbUnitMilimeter = nullptr;
    QRadioButton* qrbUnitInch = nullptr;
    QWidget* qwProsthesistParameters = nullptr;
    QLabel* qlBonCommande = nullptr;
    QGroupBox* gbProsthesistPreferences2 = nullptr;
    QLabel* qlUseless = nullptr;
    QLabel* qlRecommended = nullptr;
    QLabel* qlNeeded = nullptr;
    QLabel* qlAge = nullptr;
    // The buttons of one row must exclude each other without affecting the other rows: loading
    // only checks the chosen button and counts on its neighbours being released.
    QRadioButton* rbUselessAge = nullptr;
    QRadioButton* rbRecommendedAge = nullptr;
    QRadioButton* rbNeededAge = nullptr;
    QLabel* qlGenre = nullptr;
    QRadioButton* rbUselessGenre = nullptr;
    QRadioButton* rbRecommendedGenre = nullptr;
    QRadioButton* rbNeededGenre = nullptr;
    QLabel* qlPictures = nullptr;
    QRadioButton* rbUselessPictures = nullptr;
    QRadioButton* rbRecommendedPictures = nullptr;
    QRadioButton* rbNeededPictures = nullptr;
    QLabel* qlCommandQY = nullptr;
    QRadioButton* rbCommandQYUseless = nullptr;
    QRadioButton* rbCommandQYNeeded = nullptr;
    QLabel* qlMailAlert = nullptr;
    QRadioButton* rbMailAlertUseless = nullptr;
    QRadioButton* rbMailAlertNeeded = nullptr;
    QLabel* qlFicheAuto = nullptr;
    QRadioButton* rbFicheAutoUseless = nullptr;
    QRadioButton* rbFicheAutoNeeded = nullptr;
    QWidget* widOptionsFicheAuto = nullptr;
    QLabel* qlAutoAccept = nullptr;
    QRadioButton* rbAutoAcceptUseless = nullptr;
    QRadioButton* rbAutoAcceptNeeded = nullptr;
    QLabel* qlFicheAutoName = nullptr;
    QRadioButton* rbFicheAutoNameUseless = nullptr;
    QRadioButton* rbFicheAutoNameNeeded = nullptr;
    QLabel* qlFicheAutoFolder = nullptr;
    // If it is empty, or still not a writable directory after an attempt to create it, the default
    // folder is saved in its place.
    QLineEdit* leFicheAutoFolder = nullptr;
    QPushButton* pbDefaultProsthesistPreferences = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

namespace Ui {
using ParametresDialog = Ui_ParametresDialog;
}
