#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

class QCommandLinkButton;
class QHBoxLayout;
class QListWidget;
class QListWidgetItem;
class QSqlRecord;
class QVBoxLayout;
class SQL_tools;
class societe;
class utilisateur;

// The form of the favourite labs dialog, built in code.
class Ui_Contacts
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QListWidget* listContact = nullptr;
    QWidget* widget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QCommandLinkButton* ajoutCloud = nullptr;
    QCommandLinkButton* ajoutManuel = nullptr;

    void setupUi(QDialog* Contacts);
    void retranslateUi(QDialog* Contacts);
};

// The user's favourite labs: cloud labs and labs entered by hand. A click on a row hands the
// pick text "cloudId;contactId;name" to the case window and closes the dialog; the dialog also
// adds labs (from the lab search window or by hand), edits hand-entered ones and deletes labs
// that no case of the user targets.
class Contacts : public QDialog
{
    Q_OBJECT
public:
    Contacts(SQL_tools* sql, utilisateur* user, uint idCloudSociete, societe* soc,
             QWidget* parent = nullptr);
    ~Contacts() override;

    // The pick text of a contact.
    static QString payload(uint contactIdCloud, uint idContact, const QString& name);
    // A pick text read back: the name is everything after the second ";" (a name may hold one).
    struct Pick
    {
        uint contactIdCloud = 0;
        uint idContact = 0;
        QString name;
    };
    static Pick readPayload(const QString& text);
    // The text of a contact's row in the list, from the columns of the contact table.
    static QString rowText(const QSqlRecord& row);
    QListWidget* list() const { return ui->listContact; }

signals:
    void contactClicked(QString);
    void contactUpdated();

public slots:
    void GetContacts();

private slots:
    void on_ajoutCloud_clicked();
    void on_ajoutManuel_clicked();
    void sendContactInfo(QListWidgetItem* tmpItem);
    void showContextMenu(const QPoint& pos);
    void editManualContact(uint idContact);

private:
    // Runs the hand-entry form; false when it was closed without its button. values: in, the
    // prefill, out, the seven texts in the order the data layer takes them.
    bool runManualForm(const QString& title, const QString& button, QStringList* values);
    void showMessage(const QString& title, const QString& text);
    uint userId() const;

    Ui_Contacts* ui;
    societe* m_societe;
    SQL_tools* m_sql;
    utilisateur* m_user;
    uint m_idCloudSociete;
};
