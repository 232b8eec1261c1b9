/*
 * Declares the widget pointers that the two dialogs share with the code that builds them. The
 * pointers are null until setupUi() has run, and it must run before the dialog connects or reads a
 * field. They do not own anything: the widgets belong to the dialog, so deleting one of these
 * objects leaves them alive.
 */
#pragma once

#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolBox>
#include <QToolButton>
#include <QWidget>

// The form of the first-start dialog, written in code (object names, layout and texts).
class Ui_FirstOpen
{
public:
    QToolBox* toolBox_2 = nullptr;
    QWidget* pageNew = nullptr;
    QLabel* conn_L_nom_societe = nullptr;
    QLineEdit* conn_nom = nullptr;
    QLabel* conn_L_complement_nom = nullptr;
    QLineEdit* conn_complement_nom = nullptr;
    QLabel* conn_L_Description = nullptr;
    QPushButton* butInfoDescr = nullptr;
    QTextEdit* conn_Description = nullptr;
    QLabel* label_4 = nullptr;
    QPushButton* butInfoWeb = nullptr;
    QComboBox* cbHttps = nullptr;
    QLineEdit* leMarketURL = nullptr;
    QLabel* conn_L_telephone = nullptr;
    QLineEdit* conn_telephone = nullptr;
    QFrame* line = nullptr;
    QLabel* conn_L_Login = nullptr;
    QPushButton* pushButton_3 = nullptr;
    QLineEdit* conn_login = nullptr;
    QLabel* conn_L_motDePasse = nullptr;
    QLineEdit* conn_motDePasse = nullptr;
    // Shows the password while it is held down.
    QToolButton* conn_voirMotDePasse = nullptr;
    QPushButton* conn_but_OK = nullptr;

    // The restore page has its own login and password fields, separate from those of the creation
    // page; FirstOpen reads the pair that matches the button used.
    QWidget* pageRestore = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_5 = nullptr;
    QLineEdit* editLogin = nullptr;
    QLabel* label_6 = nullptr;
    QLineEdit* editPwd = nullptr;
    QToolButton* voirPwd = nullptr;
    QCommandLinkButton* restaurationCloud = nullptr;

    // Meant for one call on a dialog that has no layout yet, as it installs one.
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

// The form of the address page that follows a company creation.
class Ui_FirstOpenNext
{
public:
    QWidget* widgetAddr = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_5 = nullptr;
    QCommandLinkButton* cbAddr = nullptr;
    QWidget* widget_2 = nullptr;
    QPushButton* butSuiv2 = nullptr;

    // Also sets the final height of the dialog, which depends on the translated note.
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
