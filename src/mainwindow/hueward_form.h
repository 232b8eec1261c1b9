#pragma once

#include <QtWidgets>

// The main window's widget tree, written in code: the user page and the main page (head bar,
// the tabs of the records in progress and of the archives) sharing one place of the window.
class Ui_Hueward
{
public:
    QWidget* centralWidget;
    QVBoxLayout* verticalLayout;
    QWidget* mainFrame;
    QGridLayout* gridLayout_3;
    QWidget* principalWidget;
    QVBoxLayout* verticalLayout_2;
    QWidget* headWidget;
    QHBoxLayout* horizontalLayout;
    QToolButton* butAjoutFiche;
    QLabel* LabelUserName;
    QToolButton* qtbHelp;
    QToolButton* parametreBut;
    QToolButton* but_principal_quit;
    QTabWidget* fichewidget;
    QWidget* tab_cours;
    QGridLayout* gridLayout_6;
    QLineEdit* searchCours;
    QComboBox* PageficheCours;
    QPushButton* qpbCompareFiles;
    QPushButton* offshore_import;
    QPushButton* offshore_export;
    QPushButton* refreshFiches;
    QScrollArea* scrollAreaFicheCours;
    QWidget* scrollAreaWidgetContentscours;
    QWidget* tab_termine;
    QGridLayout* gridLayout_5;
    QLabel* qlInfosArchives;
    QLineEdit* searchtermine;
    QColumnView* archiveList;
    QWidget* UserWidget;
    QGridLayout* gridLayout_4;
    QLabel* label_societe_name;
    QFrame* line;
    QScrollArea* scroll_user_select;
    QWidget* scrollAreaWidgetContents;
    QSpacerItem* horizontalSpacer;
    QSpacerItem* horizontalSpacer_2;
    QPushButton* butAddUser;

    // Style sheets of the window, the head bar, the tabs, the search boxes' menus, the case
    // list and the user list.
    static const char* const STYLE_WINDOW;
    static const char* const STYLE_HEAD;
    static const char* const STYLE_TABS;
    static const char* const STYLE_SEARCH_MENU;
    static const char* const STYLE_CASE_LIST;
    static const char* const STYLE_USER_LIST;

    // Builds the tree on the window, sets its texts, selects the archive tab and connects the
    // window's on_<widget>_<signal> slots.
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);
};
