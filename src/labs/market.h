#pragma once

#include <QMainWindow>
#include <QStringList>

class QDockWidget;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QWebEngineView;
class SQL_tools;
class lineEdit_QY;
class mapApi;
class societe;
class utilisateur;

// The lab search window: labs of the cloud directory around the company, around another
// address or by name, in a list and as markers that follow each other; the selected lab's own
// web page; adding a lab to the user's favourite labs. Emits quit() when it closes.
class market : public QMainWindow
{
    Q_OBJECT
public:
    // collaborators: when not empty, only the labs with these logins are found.
    market(SQL_tools* sql, societe* soc, utilisateur* user, QStringList collaborators,
           QWidget* parent = nullptr);
    ~market() override;

    static constexpr int MAX_NAME_QUERY = 100; // characters of the name field sent
    // The program's copy of the logo, shown when the object store's cannot be loaded.
    static constexpr const char* SHIPPED_LOGO = ":/labs/images/LOGO_CHROMALYNE_BLANC-TRANS.png";
    static QString logoPage();

    mapApi* map() const { return m_map; }
    QListWidget* resultList() const { return mlistRes; }
    QWebEngineView* labView() const { return mWebView; }

signals:
    void quit();
    void selectCloudCol(uint idSocieteCloud);

public slots:
    void mapBoundsChanged(float SWlat, float SWlon, float NElat, float NElon);
    void laboSelectedWithMapClick(uint id);
    void laboSelected(QListWidgetItem* mItem);
    void clickRadioMonAdresse();
    void findWithUserInput();
    void textFindMode(bool b);
    void clearLoboratoriesMapAndList();
    void itemSelected(QListWidgetItem* tmpIndex);
    void enableButAutreAdresse();
    void disableButAutreAdresse();
    void findAndSetMapCustomAdresse();
    void editTextChanged(QString txt);

private slots:
    void addSelectedLab();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildForm();
    void addRows(const QMap<QString, QVariantList>& result);
    void addLab(QListWidgetItem* item);
    void showLogo();

    SQL_tools* m_sql;
    societe* m_societe;
    utilisateur* m_user;
    mapApi* m_map = nullptr;
    QStringList m_collaborators;

    QDockWidget* dockRecherche = nullptr;
    QDockWidget* dockResultat = nullptr;
    QDockWidget* dockVue = nullptr;
    QDockWidget* dockCarte = nullptr;
    QLabel* labelMonAdresse = nullptr;
    QLabel* editMonAdresse = nullptr;
    QPushButton* butMonAdresse = nullptr;
    QLabel* labelAutreAdresse = nullptr;
    lineEdit_QY* editAutreAdresse = nullptr;
    QPushButton* butAutreAdresse = nullptr;
    QLabel* labelText = nullptr;
    lineEdit_QY* editText = nullptr;
    QPushButton* butText = nullptr;
    QListWidget* mlistRes = nullptr;
    QPushButton* pbAddContact = nullptr;
    QWebEngineView* mWebView = nullptr;
};
