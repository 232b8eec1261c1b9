/*
 * Gives the methods of fiche named access to the widgets of its window: they go through ui to set
 * texts, pictures, check marks and enabled states, and to read the chosen order type back. The
 * state behind the display, such as the requirement level or the translucency value, is held in
 * fiche, and the widgets are refreshed from it. The pointers get no initial value here, so setupUi
 * has to run before the first access through ui.
 */
#pragma once

#include <QtWidgets>

#include "textedit.h"

// The widget tree of the case window, written in code. setupUi builds it once on the widget it
// is given (the window itself, or the content of a scroll area on small screens); the window
// wires and fills it.
class Ui_fiche
{
public:
    QHBoxLayout* horizontalLayout_3;
    QWidget* mainwidget;
    QGridLayout* gridLayout_8;

    // Header
    QWidget* patientWidget;
    QHBoxLayout* horizontalLayout_2;
    QWidget* widgetDateNum;
    QGridLayout* gridLayout_16;
    QLabel* label_4;
    QLabel* labNumFiche;
    QLabel* label_7;
    QLabel* labDate;
    QWidget* widget;
    QGridLayout* gridLayout_9;
    QLabel* labelPatient;
    QPushButton* butPatient;
    QLabel* labelLabo;
    // Shows the name of the chosen lab. setCollaborateur writes it after saving the choice, and
    // updateButCollaboOnContactUpdat writes it again when a hand-entered contact has been edited.
    QPushButton* butCollaborateur;
    QWidget* widgetAgeSexe;
    QGridLayout* gridLayout_6;
    QLabel* labelAge;
    QLineEdit* comboAge;
    QLabel* labelSexe;
    QComboBox* comboSexe;

    // Order row
    QWidget* widget_17;
    QGridLayout* gridLayout_10;
    QSpacerItem* horizontalSpacer_17;
    QLabel* labNumBonCommande;
    QLabel* numBonCommande;
    QLabel* labelDateLivrTitre;
    QLabel* labelDatelivraison;

    QToolButton* tbShowShadeComment;

    // Action column
    QWidget* widget1;
    QGridLayout* gridLayout;
    QToolButton* butSaveFiche;
    // setCollaborateur makes this button visible, enables it and labels it as the send action once
    // a lab has been chosen.
    QToolButton* butVal;
    QLabel* labelLogo;

    // Tabs
    QTabWidget* toolBox;
    QWidget* tabWidgetPage1;
    QGridLayout* gridLayout_3;
    QWidget* tab1frame;
    QHBoxLayout* horizontalLayout;
    QWidget* widImgTools;
    QGridLayout* gridLayout_12;
    QWidget* widTools;
    QVBoxLayout* verticalLayout_4;
    QToolButton* butContour;
    QToolButton* butTranslu;
    QToolButton* butAnalyseBlWh;
    QToolButton* butMeasuring;
    QToolButton* butEcartsTeinte;
    QToolButton* tbDummy;
    QGraphicsView* imageCommande;
    QWidget* widStratification;
    QHBoxLayout* horizontalLayout_4;
    QToolButton* butImage;
    QToolButton* but1zone;
    QToolButton* but3zones;
    QToolButton* but9zones;
    QToolButton* butMultizone;
    QToolButton* tbSelectTeintier;
    QDial* dialAvgMultizone;
    QLabel* labAvgMultizone;
    QWidget* widget_5;
    QVBoxLayout* verticalLayout;
    QStackedWidget* swColorTools;
    QWidget* pageToolClassic;
    QWidget* pageToolEcartTeinte;
    QHBoxLayout* horizontalLayout_13;
    QLabel* label_3;
    QFrame* line_7;
    QWidget* widget_10;
    QGridLayout* gridLayout_14;
    QWidget* widget_2;
    QGridLayout* gridLayout_19;
    QWidget* widget_12;
    QHBoxLayout* horizontalLayout_17;
    QRadioButton* rbToolLab;
    QRadioButton* rbToolLch;
    QLabel* labToolShade;
    QLabel* labToolDeltaE;
    QLabel* labCIELL;
    QLabel* qlCIELLValue;
    QLabel* labL;
    QLabel* labEcartTeinteLMin;
    QLabel* labLSlider;
    QLabel* labEcartTeinteLMax;
    QLabel* labDeltaESlider;
    QLabel* labCIEAC;
    QLabel* qlCIEACValue;
    QLabel* labAC;
    QLabel* labEcartTeinteAMin;
    QLabel* labASlider;
    QLabel* labEcartTeinteAMax;
    QLabel* labCIEBH;
    QLabel* qlCIEBHValue;
    QLabel* labBH;
    QLabel* labEcartTeinteBMin;
    QLabel* labBSlider;
    QLabel* labEcartTeinteBMax;
    QToolButton* tbEcartTeinteInfo;
    QWidget* pageToolAnalyseBlWh;
    QHBoxLayout* horizontalLayout_11;
    QLabel* label_5;
    QFrame* line_4;
    QWidget* widget_8;
    QGridLayout* gridLayout_13;
    QLabel* label_2;
    QSlider* hsLuminosite;
    QSpinBox* sbLuminosite;
    QLabel* label_9;
    QSlider* hsContraste;
    QSpinBox* sbContraste;
    QWidget* pageToolMeasuring;
    QHBoxLayout* horizontalLayout_12;
    QLabel* label_6;
    QFrame* line_6;
    QWidget* widget_9;
    QHBoxLayout* horizontalLayout_16;
    QLabel* qlDistanceLabel;
    QLCDNumber* lcdMeasuredDistance;
    QWidget* widget_3;
    QHBoxLayout* horizontalLayout_9;
    QGroupBox* gbTeintier;
    QGridLayout* gridLayout_15;
    QLabel* labMultiZoneShadeClicked;
    QLabel* labelEchelle;
    QFrame* line_2;
    QWidget* widAnalyseRight;
    QGridLayout* gridLayout_2;
    QWidget* widReferenceToothSelect;
    QWidget* widgContextPictures;
    QGridLayout* gridLayout_4;
    QWidget* widget2;
    QHBoxLayout* horizontalLayout_6;
    QLabel* labelZonage_2;
    QToolButton* butDeleteContext;
    QToolButton* butAddContext;
    QToolButton* ContextBut_visage;
    QToolButton* contexteBut_sourire;
    QToolButton* contexteBut_ecart1;
    QToolButton* contexteBut_ecart2;
    QProgressBar* pbContextQuota;

    QWidget* tabWidgetPage2;
    QGridLayout* gridLayout_5;
    QWidget* frame_3;
    QHBoxLayout* horizontalLayout_10;
    QWidget* widgetpage2Bis;
    QVBoxLayout* verticalLayout_8;
    QWidget* widget_4;
    QGridLayout* gridLayout_11;
    // Carries either the preview picture or a message about a missing tooth, not both: a QLabel
    // drops its text when it is given a pixmap and its pixmap when it is given a text, so the last
    // call decides.
    QLabel* labelCommande;
    QFrame* line_18;
    QScrollArea* scrollArea_2;
    QWidget* scrollAreaWidgetContents_2;
    QVBoxLayout* verticalLayout_5;
    QWidget* frame_5;
    QGridLayout* gridLayout_7;
    QLabel* labcommandeTeinte;
    // A, B and C select the requirement levels 0, 1 and 2. showRequirement sets the three check
    // marks together from the stored level.
    QToolButton* ButqualtieA;
    QToolButton* ButqualtieB;
    QToolButton* ButqualtieC;
    QLabel* labcommandeTrans;
    QToolButton* butTransMoins;
    // Shows the translucency value divided by ten, with its sign: -20 reads "-2" and 0 reads "+0".
    // It is empty while the units digit of the value is not zero.
    QPushButton* butTransText;
    QToolButton* butTransPlus;
    // While this is on, setTrasnlu keeps the minus, text and plus buttons disabled. It is
    // unchecked again if the reference or the production tooth is missing.
    QToolButton* cbTranslu;
    QLabel* labcommandeTrans_2;
    textEdit* noteCommande;
    QWidget* frame_6;
    QHBoxLayout* horizontalLayout_8;
    QFrame* line_5;
    QWidget* widget_15;
    QGridLayout* gridLayout_17;
    QWidget* widProductionToothSelect;
    QWidget* widTypeCommande;
    QHBoxLayout* horizontalLayout_21;
    // setCommande reads this button alone: checked gives typeProthese 1, unchecked gives 0.
    QRadioButton* rbAdjointe;
    QRadioButton* rbConjointe;
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents;
    QVBoxLayout* verticalLayout_2;
    // Holds the two order forms, one visible at a time. Its layout has to exist before
    // showOrderForm runs, which uses it without a null test.
    QFrame* frameTypeCommande;
    QVBoxLayout* verticalLayout_3;

    void setupUi(QWidget* fiche);
    void retranslateUi(QWidget* fiche);
};

namespace Ui {
// Adds nothing to Ui_fiche. The namespace keeps this type apart from the window class, which is
// also called fiche but lives in the global scope.
class fiche : public Ui_fiche
{};
} // namespace Ui
