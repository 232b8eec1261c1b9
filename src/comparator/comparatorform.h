/*
 * Declares the set of widget pointers that make up the comparator window, together with the method
 * that creates the widgets and the one that sets their texts.
 */
#pragma once

#include <QtGlobal>

// Forward declarations are enough for pointers; code that calls into a widget includes its Qt
// header itself.
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QSpacerItem;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The comparator window's form, written in code. Object names are the form's: tests and style
// sheets find the widgets by them.
class Ui_ComparatorDialog
{
public:
    // The pointers are null until setupUi runs. They do not own the widgets: Qt's parents delete
    // them, so the pointers must not be used after the window is gone.
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* qwFilesInfos = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* qwToolButtonsWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QToolButton* qtbImageTool = nullptr;
    QToolButton* qtbSliderTool = nullptr;
    QToolButton* qtbOneZoneTool = nullptr;
    QToolButton* qtbThreeZonesTool = nullptr;
    QToolButton* qtbImportTargetFile = nullptr;
    QToolButton* qtbShadeGuideSelector = nullptr;
    QToolButton* qtbPrintReport = nullptr;
    QWidget* qwFileImages = nullptr;
    QWidget* qwToolMainWidget = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QWidget* qwZoneTypeWidget = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QToolButton* qtbOvalZoneType = nullptr;
    QToolButton* qtbRectZoneType = nullptr;
    QFrame* line = nullptr;
    QToolButton* qtbLockZoneSize = nullptr;
    QToolButton* qtbZoneSizePlus = nullptr;
    QToolButton* qtbZoneSizeMinus = nullptr;
    QStackedWidget* qswTools = nullptr;
    QWidget* qwEmptyPage = nullptr;
    QWidget* qwSliderToolPage = nullptr;
    QWidget* qwZoneValuesToolPage = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QTabWidget* qtwValueTables = nullptr;

    // Call this once, before any member is used; it calls retranslateUi itself.
    void setupUi(QWidget* ComparatorDialog);
    void retranslateUi(QWidget* ComparatorDialog);
};
