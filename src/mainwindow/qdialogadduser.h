#pragma once

#include <QDialog>
#include <QString>

class QVBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QComboBox;
class QPushButton;
class QWidget;

// The dialog that adds a user: title, surname and first name, both names required.
class qDialogAddUser : public QDialog
{
    Q_OBJECT
public:
    qDialogAddUser();
    ~qDialogAddUser() override;

    // Surname, first name, title and two empty texts, in that order, into values[0..4].
    void getvalues(QString* values) const;

    QString nom;
    QString prenom;
    QString titre;
    QString extra1;
    QString extra2;
    QVBoxLayout* mainLayout = nullptr;
    QHBoxLayout* nameRow = nullptr;
    QLabel* labelNom = nullptr;
    QLineEdit* editNom = nullptr;
    QLabel* labelPrenom = nullptr;
    QLineEdit* editPrenom = nullptr;
    QLabel* spareLabel = nullptr;
    QComboBox* comboTitre = nullptr;
    QPushButton* butOk = nullptr;
    QPushButton* butCancel = nullptr;
    QWidget* buttonBar = nullptr;
    QHBoxLayout* buttonLayout = nullptr;

public slots:
    void on_OK_release();
    void on_CANCEL_release();
};
