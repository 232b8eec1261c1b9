/*
 * Builds the widget tree of the comparator window and gives it its texts. The upper block holds
 * the tool bar and the image area; the lower one holds the row of zone buttons above a stack of
 * three pages. setupUi creates the widgets, stores them in the public members and calls
 * retranslateUi at the end, since that method dereferences them. No signals are connected here:
 * other code reads the checked states and switches the pages by index, so the order of the pages
 * must not change.
 */
#include "comparatorform.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The first icon file while the button is checked, the second while it is not.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& on, const QString& off,
                        bool checkable, bool exclusive)
{
    // The parent deletes the button, and it also decides which buttons can exclude one another.
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    QIcon icon;
    icon.addFile(QStringLiteral(":/Icon/icon/") + on, QSize(), QIcon::Normal, QIcon::On);
    // With no second file the same picture serves both states, as for buttons that cannot be
    // checked.
    icon.addFile(QStringLiteral(":/Icon/icon/") + (off.isEmpty() ? on : off), QSize(),
                 QIcon::Normal, QIcon::Off);
    b->setIcon(icon);
    b->setIconSize(QSize(45, 45));
    b->setCheckable(checkable);
    // Exclusion works among the auto-exclusive buttons of one parent: checking one unchecks the
    // others, and a click cannot uncheck the current one.
    b->setAutoExclusive(exclusive);
    return b;
}

// Set on the two button bars, where it overrides the white QToolButton background of the window's
// sheet, because the sheet of a nearer widget wins.
const char* const kToolStyle = "QToolButton { background: transparent; border: none; }";

} // namespace

void Ui_ComparatorDialog::setupUi(QWidget* w)
{
    // A name already given by the caller is kept.
    if (w->objectName().isEmpty())
        w->setObjectName(QStringLiteral("ComparatorDialog"));
    w->resize(1279, 654);
    // Applies to the window and everything inside it: dark surfaces with white labels, while input
    // fields and buttons stay white with black text unless a nearer sheet says otherwise.
    w->setStyleSheet(QStringLiteral(
        "QWidget { background: rgb(72,72,72); }"
        "QLabel, QRadioButton { color: white; }"
        "QLineEdit, QComboBox, QToolButton, QPushButton { background: white; color: black; }"
        "QComboBox QAbstractItemView { background: white; }"
        "QMenu { background: rgb(93,93,93); color: white; border: 1px outset black; }"
        "QMenu::item:selected { background: rgb(100,100,100); }"
        "QMenu::item:disabled { color: lightgrey; }"
        "QToolTip { background-color: rgb(72,72,72); color: white; }"));

    verticalLayout = new QVBoxLayout(w);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Without spacing or margins the upper and lower blocks touch and fill the window to its
    // edges.
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    qwFilesInfos = new QWidget(w);
    qwFilesInfos->setObjectName(QStringLiteral("qwFilesInfos"));
    verticalLayout_2 = new QVBoxLayout(qwFilesInfos);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    qwToolButtonsWidget = new QWidget(qwFilesInfos);
    qwToolButtonsWidget->setObjectName(QStringLiteral("qwToolButtonsWidget"));
    // Leaves 20 pixels beyond the 45 pixel icons.
    qwToolButtonsWidget->setMinimumHeight(65);
    qwToolButtonsWidget->setStyleSheet(QLatin1String(kToolStyle));
    horizontalLayout = new QHBoxLayout(qwToolButtonsWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // The bar's own minimum height holds the buttons: no room above and below them, so that
    // the window, images and sliders, fits a screen 768 high.
    horizontalLayout->setContentsMargins(11, 0, 11, 0);
    // Together with the same spacer after the last button, this keeps the buttons centred when the
    // window is widened.
    horizontalLayout->addItem(
        new QSpacerItem(126, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    qtbImageTool = toolButton(qwToolButtonsWidget, "qtbImageTool", QStringLiteral("camera.png"),
                              QStringLiteral("camera_check.png"), true, true);
    // One tool is checked from the start, and the exclusive group then keeps exactly one checked.
    // The zone tools share this group, so choosing one leaves the image or slider tool.
    qtbImageTool->setChecked(true);
    qtbSliderTool =
        toolButton(qwToolButtonsWidget, "qtbSliderTool", QStringLiteral("sliderComp.png"),
                   QStringLiteral("sliderComp_check.png"), true, true);
    qtbOneZoneTool = toolButton(qwToolButtonsWidget, "qtbOneZoneTool", QStringLiteral("0zone.png"),
                                QStringLiteral("0zone_check.png"), true, true);
    qtbThreeZonesTool =
        toolButton(qwToolButtonsWidget, "qtbThreeZonesTool", QStringLiteral("2zone.png"),
                   QStringLiteral("2zone_check.png"), true, true);
    // Neither checkable nor exclusive: a click on this button leaves the chosen tool as it is.
    qtbImportTargetFile =
        toolButton(qwToolButtonsWidget, "qtbImportTargetFile", QStringLiteral("importFile.png"),
                   QStringLiteral("importFile_check.png"), false, false);
    qtbShadeGuideSelector = toolButton(qwToolButtonsWidget, "qtbShadeGuideSelector",
                                       QStringLiteral("teintier.png"), QString(), false, false);
    // The menu opens as soon as the button is pressed. None is attached here, so that has to be
    // done by the code using the form.
    qtbShadeGuideSelector->setPopupMode(QToolButton::InstantPopup);
    qtbPrintReport = toolButton(qwToolButtonsWidget, "qtbPrintReport",
                                QStringLiteral("fiche_sav.png"), QString(), false, false);
    // The order of this list is the order of the buttons from left to right.
    for (QToolButton* b : {qtbImageTool, qtbSliderTool, qtbOneZoneTool, qtbThreeZonesTool,
                           qtbImportTargetFile, qtbShadeGuideSelector, qtbPrintReport})
        horizontalLayout->addWidget(b);
    horizontalLayout->addItem(
        new QSpacerItem(126, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addWidget(qwToolButtonsWidget);

    qwFileImages = new QWidget(qwFilesInfos);
    qwFileImages->setObjectName(QStringLiteral("qwFileImages"));
    // The image area keeps its height when the window is resized. With the bar's 65 pixels the
    // upper block needs at least 415, leaving at most 239 of the initial 654 for the lower one.
    qwFileImages->setFixedHeight(350);
    verticalLayout_2->addWidget(qwFileImages);
    verticalLayout->addWidget(qwFilesInfos);

    qwToolMainWidget = new QWidget(w);
    qwToolMainWidget->setObjectName(QStringLiteral("qwToolMainWidget"));
    // Expanding vertically, so extra window height goes to the tools and not to the block above.
    qwToolMainWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    gridLayout_2 = new QGridLayout(qwToolMainWidget);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setVerticalSpacing(0);
    gridLayout_2->setContentsMargins(11, 0, 11, 0);

    qwZoneTypeWidget = new QWidget(qwToolMainWidget);
    qwZoneTypeWidget->setObjectName(QStringLiteral("qwZoneTypeWidget"));
    // Maximum stops this row from growing beyond its natural height, leaving the rest to the stack
    // below. onRefreshGraphicsViews hides the row when no zone tool is checked.
    qwZoneTypeWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    qwZoneTypeWidget->setStyleSheet(QLatin1String(kToolStyle));
    horizontalLayout_2 = new QHBoxLayout(qwZoneTypeWidget);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_2->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The two shape buttons have another parent than the tools, so they form an exclusive group of
    // their own and choosing a shape does not change the tool.
    qtbOvalZoneType =
        toolButton(qwZoneTypeWidget, "qtbOvalZoneType", QStringLiteral("compOvalZone.png"),
                   QStringLiteral("compOvalZone_check.png"), true, true);
    // makeZone draws ellipses while this is checked and rectangles otherwise.
    qtbOvalZoneType->setChecked(true);
    qtbRectZoneType =
        toolButton(qwZoneTypeWidget, "qtbRectZoneType", QStringLiteral("compRectZone.png"),
                   QStringLiteral("compRectZone_check.png"), true, true);
    line = new QFrame(qwZoneTypeWidget);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    // Checkable but not exclusive, so it toggles alone beside the shape buttons. It starts
    // unchecked, and mirrorZones copies no positions until it is checked.
    qtbLockZoneSize = toolButton(qwZoneTypeWidget, "qtbLockZoneSize", QStringLiteral("lock.png"),
                                 QStringLiteral("lock_check.png"), true, false);
    qtbZoneSizePlus = toolButton(qwZoneTypeWidget, "qtbZoneSizePlus",
                                 QStringLiteral("plus_check.png"), QString(), false, false);
    qtbZoneSizeMinus = toolButton(qwZoneTypeWidget, "qtbZoneSizeMinus",
                                  QStringLiteral("minus_check.png"), QString(), false, false);
    horizontalLayout_2->addWidget(qtbOvalZoneType);
    horizontalLayout_2->addWidget(qtbRectZoneType);
    horizontalLayout_2->addWidget(line);
    horizontalLayout_2->addWidget(qtbLockZoneSize);
    horizontalLayout_2->addWidget(qtbZoneSizePlus);
    horizontalLayout_2->addWidget(qtbZoneSizeMinus);
    horizontalLayout_2->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    gridLayout_2->addWidget(qwZoneTypeWidget, 0, 0);

    qswTools = new QStackedWidget(qwToolMainWidget);
    qswTools->setObjectName(QStringLiteral("qswTools"));
    qswTools->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The pages are created without a parent; addWidget hands them to the stack and numbers them
    // in order of addition, this one being 0.
    qwEmptyPage = new QWidget();
    qwEmptyPage->setObjectName(QStringLiteral("qwEmptyPage"));
    qswTools->addWidget(qwEmptyPage);
    // Page 1. It gets no layout or content here, only its place in the stack.
    qwSliderToolPage = new QWidget();
    qwSliderToolPage->setObjectName(QStringLiteral("qwSliderToolPage"));
    qswTools->addWidget(qwSliderToolPage);
    // Page 2, shown for the zone tools.
    qwZoneValuesToolPage = new QWidget();
    qwZoneValuesToolPage->setObjectName(QStringLiteral("qwZoneValuesToolPage"));
    horizontalLayout_3 = new QHBoxLayout(qwZoneValuesToolPage);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    // Starts without tabs; calculateZones removes and adds them each time the values are
    // recalculated.
    qtwValueTables = new QTabWidget(qwZoneValuesToolPage);
    qtwValueTables->setObjectName(QStringLiteral("qtwValueTables"));
    // This sheet also reaches the tables added later as tabs, which take their white text from its
    // last rule.
    qtwValueTables->setStyleSheet(QStringLiteral(
        "QTabWidget::pane { border-top: 2px solid grey; border-left: 2px solid grey; }"
        "QTabBar::tab { font-family: Gotham; font-weight: bold; font-size: 14px; color: white;"
        " border: 1px solid grey; padding-left: 20px; padding-right: 20px; }"
        "QTabBar::tab:selected { background: rgb(72,72,72); }"
        "QTabBar::tab:!selected { background: rgb(48,48,48); margin-top: 2px; }"
        "QLineEdit, QComboBox { background: white; color: black; }"
        "QWidget { color: white; }"));
    horizontalLayout_3->addWidget(qtwValueTables);
    qswTools->addWidget(qwZoneValuesToolPage);
    gridLayout_2->addWidget(qswTools, 1, 0);
    verticalLayout->addWidget(qwToolMainWidget);

    retranslateUi(w);
    // Page 1 shows until onRefreshGraphicsViews picks the page for the checked tool; with the
    // image tool checked that is page 0.
    qswTools->setCurrentIndex(1);
}

// Sets only texts, so it can be called again after a change of language, but not before setupUi
// has created the widgets.
void Ui_ComparatorDialog::retranslateUi(QWidget* w)
{
    const auto tr = [](const char* text) {
        // The context is part of the key for finding a translation: if this string changes,
        // existing translations no longer match.
        return QCoreApplication::translate("ComparatorDialog", text);
    };
    w->setWindowTitle(tr("Comparateur"));
    qtbImageTool->setToolTip(tr("Image polarisée"));
    qtbSliderTool->setToolTip(tr("Curseur de comparaison"));
    qtbOneZoneTool->setToolTip(tr("Comparaison 1 zone"));
    qtbThreeZonesTool->setToolTip(tr("Comparaison 3 zones"));
    qtbImportTargetFile->setToolTip(tr("Import de teinte"));
    qtbShadeGuideSelector->setToolTip(tr("Teintier"));
    // A tool button shows only its icon by default, so this text does not appear beside the
    // picture.
    qtbShadeGuideSelector->setText(QStringLiteral("..."));
    qtbPrintReport->setToolTip(tr("Générer rapport"));
    qtbPrintReport->setText(QString());
    qtbOvalZoneType->setToolTip(tr("Zones ovales"));
    qtbRectZoneType->setToolTip(tr("Zones rectangulaires"));
    qtbLockZoneSize->setToolTip(tr("Verouiller les zones"));
    qtbZoneSizePlus->setToolTip(tr("Agandir les zones"));
    qtbZoneSizeMinus->setToolTip(tr("Rétrécir les zones"));
}
