/*
 * Builds the widget tree of the main window by hand: a main page with a head bar and two tabs, and
 * a page for choosing a user. setupUi creates the widgets, layouts and style sheets, then has
 * retranslateUi fill in the texts, and last connects slots by object name. Both pages share cells
 * of one grid and lie over each other, so the one shown depends on stacking and on which is
 * hidden. Object names matter beyond debugging: style sheet selectors and the automatic connection
 * both look for them, so renaming a widget means checking both.
 */
#include "hueward_form.h"

#include <tovikgui_tools.h>

// Set on the window itself, so it reaches the widgets below it unless a style sheet nearer to them
// says otherwise.
const char* const Ui_Hueward::STYLE_WINDOW =
    "QComboBox QLabel {color: white;}\nQToolTip {\n\tcolor: "
    "white;\n\tbackground-color:rgb(72,72,72);\n}";
// The first rule finds its widget by the object name headWidget, which setupUi must set with the
// same spelling. The tool button rule repeats the blue of the bar, because the buttons would
// otherwise take the dark background of the central widget.
const char* const Ui_Hueward::STYLE_HEAD =
    "QWidget#headWidget {\n\tbackground-color: rgb(112,179,211);\n\n\tborder: 2px solid black;\n"
    "    min-width: 10em;\n    padding: 6px; \n}\nQToolButton {background-color: rgb(112, 179, "
    "211);}\n"
    "QToolTip {background-color: rgb(72,72,72); color: white;}";
// Besides the tabs, this gives line edits and combo boxes a white background again. They sit below
// centralWidget, whose dark background applies to its whole subtree.
const char* const Ui_Hueward::STYLE_TABS =
    "QTabWidget {\n\tborder-top: 2px solid grey;\n\tborder-left: 2px solid grey;\n    font: Gotham "
    "bold 14px;\n}\n"
    "QTabWidget::pane { border: 1px solid grey; top: -1px}\n\n"
    "QTabBar::tab:selected {\n\tborder: 1px solid grey;\n\tborder-bottom: 0px;\n\tpadding-left: "
    "20px;\n"
    "\tpadding-right: 20px;\n\tbackground: rgb(72,72,72);\n\tcolor: white;\n}\n"
    "QTabBar::tab:!selected {\n\tborder: 1px solid grey;\n\tpadding-left: 20px;\n\tpadding-right: "
    "20px;\n"
    "\tmargin-top: 2px;\n\tbackground: rgb(48,48,48);\n\tcolor: white;\n}\n\n"
    "QLineEdit, QComboBox {\n\tbackground: white;\n\tcolor: black;\n}\n"
    "QComboBox QAbstractItemView {\n    background-color: white;\n}";
// Set on the two search fields although it only speaks of menus: the context menu of a line edit
// is its child and takes its style from there.
const char* const Ui_Hueward::STYLE_SEARCH_MENU =
    "QMenu {background-color: rgb(93,93,93); color: white; border: 1px outset black}\n"
    "QMenu::item {background-color: rgb(93,93,93); color: white;}\n"
    "QMenu::item:selected {background-color: rgb(100,100,100); color: white;}\n"
    "QMenu::item:disabled {background-color: rgb(93,93,93); color: lightgray;}";
// Set on the scroll area but aimed at the widget inside it, by object name. The logo therefore
// fills the content area and is not repeated on the tiles.
const char* const Ui_Hueward::STYLE_CASE_LIST =
    "QWidget #scrollAreaWidgetContentscours {\n\tbackground: rgb(93,93,93);\n"
    "\tbackground-image: url(:/BackGround/images/Background/TOVIK_logo_Blanc_Transparent.png);\n"
    "\tbackground-repeat: no-repeat;\n\tbackground-position: center;\n\tbackground-attachment: "
    "fixed;\n}";
// The plain QWidget selector also matches the widgets put into the list later, so the user entries
// take these colours without a style of their own.
const char* const Ui_Hueward::STYLE_USER_LIST =
    "QWidget{background-color:rgb(93,93,93); color: white;}\nQScrollArea{border: 1px solid white;}";

namespace {

// Makes one icon button of the head bar. The parent owns it; the caller still has to add it to a
// layout. The name given should match the member it is stored in, since slots are connected by
// that name.
QToolButton* headButton(QWidget* parent, const char* name, const char* icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(QIcon(QString::fromUtf8(icon)));
    b->setIconSize(QSize(40, 40));
    // The frame shows only while the mouse is over the button, so at rest the icon stands on the
    // bar's own colour.
    b->setAutoRaise(true);
    return b;
}

// The same for the frameless buttons beside the case search. The icon is square, with size as its
// side in pixels.
QPushButton* flatButton(QWidget* parent, const char* name, const char* icon, int size)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(QIcon(QString::fromUtf8(icon)));
    b->setIconSize(QSize(size, size));
    b->setFlat(true);
    return b;
}

} // namespace

// Call it once, on a window that is still empty: the members are overwritten without a look at
// what they held. The order counts at the end, where the texts, the tab titles and the slot
// connections need the finished tree.
void Ui_Hueward::setupUi(QMainWindow* window)
{
    // A name the window already has is kept, so that what refers to the window by name goes on
    // working.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("Hueward"));
    window->resize(1050, 600);
    // 300 high would leave the archive tab no room for its note, which wraps into eight lines
    // at the smallest width.
    window->setMinimumSize(QSize(600, 460));
    // Child widgets inherit this cursor unless they set their own, as text fields do.
    window->setCursor(QCursor(Qt::PointingHandCursor));
    // The window takes the dropped record files. The tabs, the lists and the search fields refuse
    // drops so that the event passes up to it.
    window->setAcceptDrops(true);
    window->setWindowIcon(
        QIcon(QStringLiteral(":/Icon/icon/LOGO CHROMALYNE SOFT version b blanche.png")));
    window->setStyleSheet(QString::fromUtf8(STYLE_WINDOW));

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    // Without a selector this colour applies to centralWidget and everything below it. That is why
    // many widgets further down set a background again.
    centralWidget->setStyleSheet(QStringLiteral("background-color:rgb(72,72,72)"));
    verticalLayout = new QVBoxLayout(centralWidget);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    mainFrame = new QWidget(centralWidget);
    mainFrame->setObjectName(QStringLiteral("mainFrame"));
    mainFrame->setContextMenuPolicy(Qt::NoContextMenu);
    mainFrame->setStyleSheet(QString());
    // Holds both pages in overlapping cells. It has no margins, as verticalLayout around it
    // already leaves a border of 11 pixels.
    gridLayout_3 = new QGridLayout(mainFrame);
    gridLayout_3->setSpacing(6);
    gridLayout_3->setContentsMargins(0, 0, 0, 0);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));

    // ---- Main page -----------------------------------------------------------------------
    principalWidget = new QWidget(mainFrame);
    principalWidget->setObjectName(QStringLiteral("principalWidget"));
    principalWidget->setStyleSheet(QString());
    verticalLayout_2 = new QVBoxLayout(principalWidget);
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));

    headWidget = new QWidget(principalWidget);
    headWidget->setObjectName(QStringLiteral("headWidget"));
    headWidget->setMinimumSize(QSize(146, 60));
    // With the minimum height of 60 set just above, this fixes the height of the bar while its
    // width stays free. The extra space of a larger window goes to the tabs.
    headWidget->setMaximumSize(QSize(QWIDGETSIZE_MAX, 60));
    headWidget->setStyleSheet(QString::fromUtf8(STYLE_HEAD));
    horizontalLayout = new QHBoxLayout(headWidget);
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(11, 11, 11, 11);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    butAjoutFiche = headButton(headWidget, "butAjoutFiche", ":/Icon/icon/icon-hw.png");
    horizontalLayout->addWidget(butAjoutFiche);
    LabelUserName = new QLabel(headWidget);
    LabelUserName->setObjectName(QStringLiteral("LabelUserName"));
    QFont userFont(QStringLiteral("Segoe UI"));
    userFont.setPointSize(16);
    LabelUserName->setFont(userFont);
    LabelUserName->setStyleSheet(QStringLiteral("background-color: rgb(112, 179, 211);"));
    LabelUserName->setAlignment(Qt::AlignCenter);
    // The user's name is shown as typed. A name with a "<" in it would otherwise risk being read
    // as markup.
    LabelUserName->setTextFormat(Qt::PlainText);
    horizontalLayout->addWidget(LabelUserName);
    qtbHelp = headButton(headWidget, "qtbHelp", ":/Icon/icon/help.png");
    // A click opens the button's menu at once, so the button needs a menu set on it to do
    // anything.
    qtbHelp->setPopupMode(QToolButton::InstantPopup);
    horizontalLayout->addWidget(qtbHelp);
    parametreBut = headButton(headWidget, "parametreBut", ":/Icon/icon/parametres.png");
    horizontalLayout->addWidget(parametreBut);
    but_principal_quit = headButton(headWidget, "but_principal_quit", ":/Icon/icon/logout.png");
    horizontalLayout->addWidget(but_principal_quit);
    verticalLayout_2->addWidget(headWidget);

    fichewidget = new QTabWidget(principalWidget);
    fichewidget->setObjectName(QStringLiteral("fichewidget"));
    fichewidget->setAcceptDrops(false);
    QFont tabFont;
    tabFont.setBold(false);
    tabFont.setWeight(QFont::Normal);
    fichewidget->setFont(tabFont);
    fichewidget->setStyleSheet(QString::fromUtf8(STYLE_TABS));

    // Created without a parent: addTab below gives it to the tab widget, which then owns it. The
    // same goes for tab_termine.
    tab_cours = new QWidget();
    tab_cours->setObjectName(QStringLiteral("tab_cours"));
    tab_cours->setAcceptDrops(false);
    // The name in the selector limits the colour to the page itself, so the fields on it keep the
    // white of STYLE_TABS.
    tab_cours->setStyleSheet(
        QStringLiteral("QWidget#tab_cours { background-color: rgb(72,72,72);}"));
    // Row 0 holds the search field and the controls in columns 0 to 5; row 1 holds the list across
    // all six.
    gridLayout_6 = new QGridLayout(tab_cours);
    gridLayout_6->setSpacing(6);
    gridLayout_6->setContentsMargins(11, 11, 11, 11);
    gridLayout_6->setObjectName(QStringLiteral("gridLayout_6"));
    searchCours = new QLineEdit(tab_cours);
    searchCours->setObjectName(QStringLiteral("searchCours"));
    // A search text is cut at 30 characters while it is typed; the field for the archives has the
    // same limit.
    searchCours->setMaxLength(30);
    // A text field takes drops by default. Without this line, a record file dropped on it would be
    // inserted as text or refused instead of being imported.
    searchCours->setAcceptDrops(false);
    searchCours->setStyleSheet(QString::fromUtf8(STYLE_SEARCH_MENU));
    gridLayout_6->addWidget(searchCours, 0, 0);
    PageficheCours = new QComboBox(tab_cours);
    PageficheCours->setObjectName(QStringLiteral("PageficheCours"));
    PageficheCours->setStyleSheet(QStringLiteral("font-size: 10px"));
    PageficheCours->setMaxVisibleItems(20);
    // This only stops entries typed by a user from being added twice. Items that the program adds
    // are not checked for duplicates.
    PageficheCours->setDuplicatesEnabled(false);
    gridLayout_6->addWidget(PageficheCours, 0, 1);
    qpbCompareFiles = flatButton(tab_cours, "qpbCompareFiles", ":/Icon/icon/comparator.png", 25);
    // Starts disabled, so the comparison cannot be opened before something enables the button.
    qpbCompareFiles->setEnabled(false);
    gridLayout_6->addWidget(qpbCompareFiles, 0, 2);
    // This member is the button; Hueward has a method of the same name that does the import. The
    // same holds for offshore_export.
    offshore_import = flatButton(tab_cours, "offshore_import", ":/Icon/icon/import-icon.png", 25);
    gridLayout_6->addWidget(offshore_import, 0, 3);
    offshore_export = flatButton(tab_cours, "offshore_export", ":/Icon/icon/export-icon.png", 25);
    gridLayout_6->addWidget(offshore_export, 0, 4);
    refreshFiches = flatButton(tab_cours, "refreshFiches", ":/Icon/icon/cloud-reload.png", 35);
    QFont refreshFont;
    refreshFont.setPointSize(16);
    refreshFiches->setFont(refreshFont);
    gridLayout_6->addWidget(refreshFiches, 0, 5);
    scrollAreaFicheCours = new QScrollArea(tab_cours);
    scrollAreaFicheCours->setObjectName(QStringLiteral("scrollAreaFicheCours"));
    scrollAreaFicheCours->setAcceptDrops(false);
    scrollAreaFicheCours->setAutoFillBackground(false);
    scrollAreaFicheCours->setStyleSheet(QString::fromUtf8(STYLE_CASE_LIST));
    // Stretches the content widget to the visible area, so that the background covers it even when
    // there are few tiles or none.
    scrollAreaFicheCours->setWidgetResizable(true);
    scrollAreaWidgetContentscours = new QWidget();
    // Must match the selector in STYLE_CASE_LIST, otherwise the background and the logo disappear.
    scrollAreaWidgetContentscours->setObjectName(QStringLiteral("scrollAreaWidgetContentscours"));
    scrollAreaWidgetContentscours->setAcceptDrops(false);
    // The scroll area takes ownership of the content widget, which was created without a parent
    // for that reason.
    scrollAreaFicheCours->setWidget(scrollAreaWidgetContentscours);
    // One row high and six columns wide. A further button in row 0 needs a wider span here.
    gridLayout_6->addWidget(scrollAreaFicheCours, 1, 0, 1, 6);
    // The title stays empty until retranslateUi sets it, so that the texts are kept in one place.
    fichewidget->addTab(tab_cours, QString());

    tab_termine = new QWidget();
    tab_termine->setObjectName(QStringLiteral("tab_termine"));
    tab_termine->setStyleSheet(
        QStringLiteral("QWidget#tab_termine { background-color: rgb(72,72,72);}"));
    gridLayout_5 = new QGridLayout(tab_termine);
    gridLayout_5->setSpacing(6);
    gridLayout_5->setContentsMargins(11, 11, 11, 11);
    gridLayout_5->setObjectName(QStringLiteral("gridLayout_5"));
    qlInfosArchives = new QLabel(tab_termine);
    qlInfosArchives->setObjectName(QStringLiteral("qlInfosArchives"));
    qlInfosArchives->setStyleSheet(QStringLiteral("color: white;"));
    // Its long second line wraps rather than leave the window's edge.
    qlInfosArchives->setWordWrap(true);
    TovikGUI_Tools::keepWrappedHeight(qlInfosArchives);
    gridLayout_5->addWidget(qlInfosArchives, 0, 0);
    searchtermine = new QLineEdit(tab_termine);
    searchtermine->setObjectName(QStringLiteral("searchtermine"));
    searchtermine->setMaxLength(30);
    searchtermine->setAcceptDrops(false);
    searchtermine->setStyleSheet(QString::fromUtf8(STYLE_SEARCH_MENU));
    gridLayout_5->addWidget(searchtermine, 1, 0);
    archiveList = new QColumnView(tab_termine);
    archiveList->setObjectName(QStringLiteral("archiveList"));
    archiveList->setContextMenuPolicy(Qt::DefaultContextMenu);
    archiveList->setStyleSheet(QStringLiteral("background: rgb(93,93,93);\ncolor: white;"));
    archiveList->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Together with NoSelection on the next line, this makes the view a plain display: names
    // cannot be edited in place and no entry stays selected.
    archiveList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    archiveList->setSelectionMode(QAbstractItemView::NoSelection);
    archiveList->setSelectionBehavior(QAbstractItemView::SelectRows);
    archiveList->setResizeGripsVisible(true);
    gridLayout_5->addWidget(archiveList, 2, 0);
    fichewidget->addTab(tab_termine, QString());
    verticalLayout_2->addWidget(fichewidget);

    // Covers rows 0 to 2 and columns 0 to 1. This includes cell 1,0, where UserWidget goes, so the
    // two pages overlap on purpose.
    gridLayout_3->addWidget(principalWidget, 0, 0, 3, 2);

    // ---- User page -----------------------------------------------------------------------
    UserWidget = new QWidget(mainFrame);
    UserWidget->setObjectName(QStringLiteral("UserWidget"));
    UserWidget->setStyleSheet(QStringLiteral("background: rgb(72,72,72);"));
    gridLayout_4 = new QGridLayout(UserWidget);
    gridLayout_4->setSpacing(6);
    gridLayout_4->setContentsMargins(11, 11, 11, 11);
    gridLayout_4->setObjectName(QStringLiteral("gridLayout_4"));
    label_societe_name = new QLabel(UserWidget);
    label_societe_name->setObjectName(QStringLiteral("label_societe_name"));
    label_societe_name->setMinimumSize(QSize(0, 40));
    QFont companyFont;
    companyFont.setPointSize(18);
    companyFont.setBold(true);
    label_societe_name->setFont(companyFont);
    label_societe_name->setStyleSheet(QStringLiteral("color: white;"));
    label_societe_name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // As with the user's name, the company name is shown character by character, without markup.
    label_societe_name->setTextFormat(Qt::PlainText);
    gridLayout_4->addWidget(label_societe_name, 0, 1);
    line = new QFrame(UserWidget);
    line->setObjectName(QStringLiteral("line"));
    line->setStyleSheet(QStringLiteral("background: white; color: white;"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    gridLayout_4->addWidget(line, 1, 1);
    scroll_user_select = new QScrollArea(UserWidget);
    scroll_user_select->setObjectName(QStringLiteral("scroll_user_select"));
    scroll_user_select->setAutoFillBackground(false);
    scroll_user_select->setStyleSheet(QString::fromUtf8(STYLE_USER_LIST));
    scroll_user_select->setFrameShape(QFrame::WinPanel);
    scroll_user_select->setFrameShadow(QFrame::Raised);
    scroll_user_select->setLineWidth(1);
    scroll_user_select->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_user_select->setWidgetResizable(true);
    scroll_user_select->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    QFont listFont;
    listFont.setPointSize(19);
    // The entries placed in the list inherit this larger font unless they set one themselves.
    scrollAreaWidgetContents->setFont(listFont);
    scroll_user_select->setWidget(scrollAreaWidgetContents);
    gridLayout_4->addWidget(scroll_user_select, 2, 1);
    // With its twin in column 0 this takes up the free width on both sides, which keeps the list,
    // the title and the button centred in column 1. The layout owns both spacers.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout_4->addItem(horizontalSpacer, 2, 2);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout_4->addItem(horizontalSpacer_2, 2, 0);
    butAddUser = new QPushButton(UserWidget);
    butAddUser->setObjectName(QStringLiteral("butAddUser"));
    butAddUser->setMaximumSize(QSize(QWIDGETSIZE_MAX, 50));
    QFont addFont(QStringLiteral("Segoe UI"));
    addFont.setPointSize(12);
    butAddUser->setFont(addFont);
    butAddUser->setStyleSheet(QStringLiteral("\nQPushButton#butAddUser {color: white}"));
    butAddUser->setIcon(QIcon(QStringLiteral(":/Icon/icon/plus.png")));
    butAddUser->setIconSize(QSize(35, 35));
    gridLayout_4->addWidget(butAddUser, 3, 1);

    gridLayout_3->addWidget(UserWidget, 1, 0);

    verticalLayout->addWidget(mainFrame);
    window->setCentralWidget(centralWidget);

    // Each call places its second widget after its first, so the calls form one chain and each
    // starts where the one before ended. A new widget is put in by splitting one link into two, in
    // order.
    QWidget::setTabOrder(butAjoutFiche, parametreBut);
    QWidget::setTabOrder(parametreBut, but_principal_quit);
    QWidget::setTabOrder(but_principal_quit, scroll_user_select);
    QWidget::setTabOrder(scroll_user_select, searchCours);
    QWidget::setTabOrder(searchCours, PageficheCours);
    QWidget::setTabOrder(PageficheCours, offshore_import);
    QWidget::setTabOrder(offshore_import, offshore_export);
    QWidget::setTabOrder(offshore_export, refreshFiches);
    QWidget::setTabOrder(refreshFiches, scrollAreaFicheCours);
    QWidget::setTabOrder(scrollAreaFicheCours, fichewidget);
    QWidget::setTabOrder(fichewidget, searchtermine);
    QWidget::setTabOrder(searchtermine, archiveList);

    // Has to wait until the widgets and both tabs exist, because it writes to them without testing
    // the pointers.
    retranslateUi(window);
    // Index 1 is the archive tab, as it was added second. Changing the order of the addTab calls
    // changes which tab is selected here.
    fichewidget->setCurrentIndex(1);
    // Later in the tree means on top: the main page covers the user page until one is hidden.
    principalWidget->raise();
    // Connects slots named on_<object name>_<signal> to the children found at this moment. It must
    // stay last: a widget created or named after it would not be connected.
    QMetaObject::connectSlotsByName(window);
}

// Sets the fixed texts and can run again after a change of language. It also empties the labels
// for the user's and the company's name, so after a second call the caller has to fill them in
// again.
void Ui_Hueward::retranslateUi(QMainWindow* window)
{
    // Looks the texts up under the context "Hueward", the same one that tr() uses inside the
    // Hueward class, so a text used in both places needs one translation.
    const auto tr = [](const char* text) { return QCoreApplication::translate("Hueward", text); };
    window->setWindowTitle(tr("Hueward"));
    butAjoutFiche->setToolTip(tr("Importer prise de teinte"));
    butAjoutFiche->setText(QString());
    LabelUserName->setText(QString());
    qtbHelp->setToolTip(tr("Information"));
    qtbHelp->setText(QString());
    parametreBut->setToolTip(tr("Paramètres"));
    parametreBut->setText(QString());
    but_principal_quit->setToolTip(tr("Déconnexion"));
    but_principal_quit->setText(QString());
    searchCours->setToolTip(QString());
    searchCours->setPlaceholderText(tr("Rechercher ..."));
    PageficheCours->setCurrentText(QString());
    qpbCompareFiles->setToolTip(tr("Comparateur"));
    qpbCompareFiles->setText(QString());
    offshore_import->setToolTip(tr("Importer fiche(s)"));
    offshore_import->setText(QString());
    offshore_export->setToolTip(tr("Exporter fiche(s)"));
    offshore_export->setText(QString());
    refreshFiches->setToolTip(tr("Rafraichir"));
    refreshFiches->setText(QString());
    // Looks the tab up by its page and not by a fixed number, so the titles stay right when tabs
    // are added or moved.
    fichewidget->setTabText(fichewidget->indexOf(tab_cours), tr("Fiches"));
    // The minimum window height in setupUi is chosen for the number of lines this note wraps into.
    // A longer text or translation means checking that height again.
    qlInfosArchives->setText(tr("Information concernant l'archivage de fiche(s) : recommendations "
                                "pour un fonctionnement optimum :\n"
                                "- éviter l'utilisation de caractères spéciaux ; pour informations "
                                "les caractères <, >, :, \", /, \\, |, ?, * "
                                "ont été automatiquement remplacés par des underscore « _ » mais "
                                "d'autres caractères spéciaux sont "
                                "susceptibles d'engendrer des dysfonctionnements\n- s'assurer "
                                "d'avoir les droits en écriture\n"
                                "- s'assurer d'avoir un espace disque suffisant"));
    searchtermine->setPlaceholderText(tr("Rechercher ..."));
    fichewidget->setTabText(fichewidget->indexOf(tab_termine), tr("Archives"));
    label_societe_name->setText(QString());
#if QT_CONFIG(whatsthis)
    // Compiled only when Qt was built with this help feature; the same applies to the
    // accessibility text below. Nothing else may depend on these two texts.
    scroll_user_select->setWhatsThis(
        tr("<html><head/><body><p>Menu de sélection utilisateur.</p></body></html>"));
#endif
#if QT_CONFIG(accessibility)
    scroll_user_select->setAccessibleDescription(tr(
        "<html><head/><body><p>Cliquez sur votre compte pour vous connecter.</p></body></html>"));
#endif
    butAddUser->setText(tr("Ajouter un utilisateur"));
}
