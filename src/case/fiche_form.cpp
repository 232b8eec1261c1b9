/*
 * Builds the case window's widget tree in code and gives it its translated texts. setupUi works
 * from the outside in: header, order row, action column, then a tab widget with an analysis and a
 * production page, and it ends with keyboard order, texts, start pages and the connection of slots
 * by name. Small helpers create the repeated kinds of widget, and icons come from a cache shared
 * by the windows. Object names are functional here, since style sheet selectors and the slot
 * connection both look widgets up by them.
 */
#include "fiche_form.h"

namespace {

// Set on the window itself and inherited by the widgets inside it, until a nearer sheet overrides
// a property. The first rule needs the object name "fiche"; a window named otherwise would lose
// the dark background.
const char* const kAppStyle =
    "QWidget#fiche {\n\tbackground-color: rgb(72,72,72);\n}\nQLabel, QRadioButton {\n\tcolor: "
    "white;\n}\n"
    "QLineEdit, QComboBox, QToolButton, QPushButton, QToolButton {\n\tbackground-color: "
    "white;\n\tcolor: black;\n}\n"
    "QComboBox QAbstractItemView {\n    background-color: white;\n}\n"
    "QMenu {background-color: rgb(93,93,93); color: white; border: 1px outset black}\n"
    "QMenu::item {background-color: rgb(93,93,93); color: white;}\n"
    "QMenu::item:selected {background-color: rgb(100,100,100); color: white;}\n"
    "QMenu::item:disabled {background-color: rgb(93,93,93); color: lightgray;}\n"
    "QToolTip {background-color: rgb(72,72,72); color: white;}";

// The name in the selector keeps the padding, radius and minimum width on this one container; a
// bare QWidget rule would pass them on to every child.
const char* const kMainWidgetStyle =
    "QWidget#mainwidget {\n\nbackground-color :rgb(72,72,72);\n  border-style: outset;\n     "
    "border-width: 0px;\n"
    "     border-radius: 20px;\n     min-width: 10em;\n     padding: 6px; \n}\n\n";

// Makes the header a light blue band. Its labels have to be black again here, because the window's
// sheet turns labels white; a sheet set on a closer ancestor wins over one set further out.
const char* const kPatientStyle =
    "QWidget#patientWidget { \n\tbackground-color: rgb(112,179,211);\n\tborder-style: outset;\n    "
    "border-color: black;\n"
    "    min-width: 10em;\n    padding: 6px;\n}\nQLabel, QComboBox {\n\tcolor: "
    "black;\n}\nQPushButton {\n\tcolor: black;\n"
    "\tbackground: rgb(200,200,200);\n}\nQComboBox, QLineEdit {\n\tbackground: "
    "rgb(200,200,200);\n}\n"
    "QToolTip {background-color: rgb(72,72,72); color: white;}";

// Gives a read-only label the same grey field look that kPatientStyle gives to the header's
// buttons, list and line edit, so that both kinds line up visually.
const char* const kHeaderValueStyle =
    "QLabel {\n\tcolor: black;\n\tbackground: rgb(200,200,200);\n}\nQToolTip {background-color: "
    "rgb(72,72,72); color: white;}";

// Removes the border and nothing else; the grey background still comes from kPatientStyle on the
// parent. Together they make a button, a list or a line edit look like the value labels beside it.
const char* const kHeaderButtonStyle =
    "QWidget {\n\tborder: none;\n}\nQToolTip {background-color: rgb(72,72,72); color: white;}";

// The selected tab has the page's colour, rgb(93,93,93), and no bottom border, and the pane is
// shifted up by one pixel, so tab and page run into each other. An unselected tab is darker and
// starts 2 pixels lower. If a page colour changes, the selected tab's colour has to follow.
const char* const kTabStyle =
    "QTabWidget {\n\tborder-top: 2px solid grey;\n\tborder-left: 2px solid grey;\n    font: Gotham "
    "bold 14px;\n}\n"
    "QTabWidget::pane { border: 1px solid grey; top: -1px}\n\nQTabBar::tab:selected {\n\tborder: "
    "1px solid grey;\n"
    "\tborder-bottom: 0px;\n\tpadding-left: 10px;\n\tpadding-right: 10px;\n\tbackground: "
    "rgb(93,93,93);\n\tcolor: white;\n}\n"
    "QTabBar::tab:!selected {\n\tborder: 1px solid grey;\n\tpadding-left: 10px;\n\tpadding-right: "
    "10px;\n\tmargin-top: 2px;\n"
    "\tbackground: rgb(48,48,48);\n\tcolor: white;\n}\n\nQLineEdit, QComboBox, QToolButton, "
    "QPushButton, QToolButton {\n"
    "\tbackground-color: white;\n\tcolor: black;\n}\nQComboBox QAbstractItemView {\n    "
    "background-color: white;\n}\n"
    "QMenu {background-color: rgb(93,93,93); color: white; border: 1px outset black}\n"
    "QMenu::item {background-color: rgb(93,93,93); color: white;}\n"
    "QMenu::item:selected {background-color: rgb(100,100,100); color: white;}\n"
    "QMenu::item:disabled {background-color: rgb(93,93,93); color: lightgray;}";

// The space before # makes this a descendant selector: it matches the page because the page sits
// inside another widget, the tab widget. The name limits the background to the page, while the
// second rule turns the input controls white.
const char* const kPage1Style = "QWidget #tabWidgetPage1{background: rgb(93,93,93);}\n\nQLineEdit, "
                                "QComboBox, QToolButton, QPushButton, QToolButton {\n"
                                "\tbackground-color: white;\n\tcolor: black;\n}";

// The production page carries a bare background rule that reaches all its children. This sheet
// gives the buttons and editors inside frame_5 their white background back, and repeats the dark
// menu colours for menus opened from there.
const char* const kFrame5Style =
    "QPushButton, QTextEdit, QLineEdit, QToolButton {\n\tcolor: black;\n\tbackground: white;\n}\n"
    "QMenu {background-color: rgb(93,93,93); color: white; border: 1px outset black}\n"
    "QMenu::item {background-color: rgb(93,93,93); color: white;}\n"
    "QMenu::item:selected {background-color: rgb(100,100,100); color: white;}\n"
    "QMenu::item:disabled {background-color: rgb(93,93,93); color: lightgray;}";

// Uses the blue of the header band for a pressed-in button, so that the chosen option stands out
// from its white neighbours.
const char* const kCheckedStyle =
    "QToolButton:checked {\n    background-color: rgb(112,179,211);\n}";

// The chunk is one pixel wide, so the bar grows smoothly; wider chunks would make it advance in
// visible blocks.
const char* const kQuotaStyle =
    "QProgressBar::chunk {\n     background-color: #3add36;\n     width: 1px;\n}\n\nQProgressBar "
    "{\n"
    "     border: 2px solid grey;\n     border-radius: 0px;\n     text-align: center;\n}";

QFont headerFont(bool bold)
{
    // If the named family is not installed, Qt picks the closest match, so text widths can differ
    // between machines.
    QFont f(QStringLiteral("Segoe UI"), 10);
    f.setBold(bold);
    return f;
}

void fixHeight(QWidget* w, int h)
{
    // Equal minimum and maximum stop the layout from stretching the widget vertically, while its
    // width stays free.
    w->setMinimumHeight(h);
    w->setMaximumHeight(h);
}

// One icon per picture pair for every case window: an icon keeps the pixmaps it has drawn, and
// up to four windows show the same ones.
QIcon makeIcon(const QString& off, const QString& on = QString())
{
    // Never destroyed: its pixmaps would otherwise be freed after the application object.
    static auto& made = *new QHash<QString, QIcon>;
    // The separator keeps the two paths apart in the key. The pair a.png and b.png gives
    // "a.png|b.png", and a.png alone gives "a.png|", so a picture used with and without a checked
    // version gets two separate icons.
    const QString key = off + QLatin1Char('|') + on;
    auto it = made.find(key);
    if (it == made.end()) {
        QIcon icon;
        icon.addFile(off, QSize(), QIcon::Normal, QIcon::Off);
        // Without a second picture Qt also uses the first one for the checked state, so a plain
        // button needs just one file.
        if (!on.isEmpty())
            icon.addFile(on, QSize(), QIcon::Normal, QIcon::On);
        it = made.insert(key, icon);
    }
    // The returned copy shares its data with the cached icon, as QIcon copies do, so the drawn
    // pixmaps are held once however many buttons use them. The table has no lock and relies on
    // being used from the GUI thread, where widgets must be created anyway.
    return it.value();
}

// A 45 x 45 tool button of the tool column or the zone bar.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& icon,
                        const QString& checkedIcon, bool checkable)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMaximumSize(45, 45);
    b->setIcon(makeIcon(icon, checkedIcon));
    b->setIconSize(QSize(45, 45));
    if (checkable) {
        b->setCheckable(true);
        // Auto-exclusive buttons form a group with their siblings, that is, with those that have
        // the same parent widget. The tool column and the zone bar use different parents, so
        // choosing a tool leaves the chosen zone mode alone. Moving a button to another parent
        // would change its group.
        b->setAutoExclusive(true);
    }
    return b;
}

QLabel* label(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    // The name is what style sheet selectors and lookups by name go by; the text is left to
    // retranslateUi.
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QFrame* line(QWidget* parent, const char* name, QFrame::Shape shape)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(shape);
    // Sunken together with a line shape draws the thin etched separator of the platform style.
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

// A tool page of swColorTools: picture label, vertical line, then the page's controls.
QWidget* toolPage(QStackedWidget* stack, const char* name, const char* boxName, QHBoxLayout** box,
                  QLabel** picture, const char* pictureName, const QString& pictureFile,
                  QFrame** sep, const char* lineName)
{
    // The page is created without a parent; the stack takes it over at the end. The layout,
    // picture label and line are handed back through the pointers to pointers, so a single call
    // fills three members of Ui_fiche and returns the page for the caller to add its controls to.
    auto* page = new QWidget();
    page->setObjectName(QString::fromLatin1(name));
    // A rule without a selector applies to the page and to everything inside it, so the controls
    // added later start out with this dark background.
    page->setStyleSheet(QStringLiteral("background: rgb(73, 73, 73);"));
    *box = new QHBoxLayout(page);
    (*box)->setObjectName(QString::fromLatin1(boxName));
    (*box)->setContentsMargins(7, 1, 1, 1);
    *picture = label(page, pictureName);
    (*picture)->setMinimumSize(45, 45);
    (*picture)->setMaximumSize(45, 45);
    (*picture)->setPixmap(QPixmap(pictureFile));
    (*picture)->setScaledContents(true);
    (*box)->addWidget(*picture);
    *sep = line(page, lineName, QFrame::VLine);
    (*box)->addWidget(*sep);
    // The position in the stack follows from the order of the calls, so reordering the toolPage
    // calls renumbers the pages.
    stack->addWidget(page);
    return page;
}

} // namespace

// Call it once per window, on a widget without a layout. Widgets are created with their parent or
// handed to a container that takes them over, so the members of Ui_fiche are plain pointers that
// stay valid as long as the window's children do. Texts are not set here but in retranslateUi,
// which is called near the end.
void Ui_fiche::setupUi(QWidget* fiche)
{
    // A name given by the caller is kept. The default name matters for the first rule of
    // kAppStyle, which selects by it.
    if (fiche->objectName().isEmpty())
        fiche->setObjectName(QStringLiteral("fiche"));
    fiche->resize(1175, 720);
    // The starting size is also the smallest one: the window can grow but not shrink below 1175 x
    // 720, so the fixed-size parts inside keep their room.
    fiche->setMinimumSize(1175, 720);
    fiche->setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/fiche_commande.png")));
    fiche->setStyleSheet(QString::fromLatin1(kAppStyle));

    horizontalLayout_3 = new QHBoxLayout(fiche);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    mainwidget = new QWidget(fiche);
    mainwidget->setObjectName(QStringLiteral("mainwidget"));
    mainwidget->setStyleSheet(QString::fromLatin1(kMainWidgetStyle));
    gridLayout_8 = new QGridLayout(mainwidget);
    // This grid frames the whole window. Column 0 holds the header, the order row and the tabs in
    // rows 0 to 2; column 1 holds the comment button beside the first two rows and the action
    // column beside the tabs.
    gridLayout_8->setObjectName(QStringLiteral("gridLayout_8"));
    gridLayout_8->setSpacing(2);
    gridLayout_8->setContentsMargins(2, 2, 2, 2);

    // ---- Header
    patientWidget = new QWidget(mainwidget);
    patientWidget->setObjectName(QStringLiteral("patientWidget"));
    patientWidget->setMinimumWidth(172);
    patientWidget->setStyleSheet(QString::fromLatin1(kPatientStyle));
    horizontalLayout_2 = new QHBoxLayout(patientWidget);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(2, 2, 2, 2);

    // Right alignment brings each title up against the value in the next column, and the height of
    // 25 matches that of the value widgets.
    auto titleLabel = [](QWidget* parent, const char* name) {
        QLabel* l = label(parent, name);
        l->setFont(headerFont(true));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        fixHeight(l, 25);
        return l;
    };
    // The three header blocks share this setup so that their rows line up across the band: two
    // rows of 25 pixels with a gap of 2 make 52 in each block. Passing the widget to the
    // constructor also installs the grid on it.
    auto headerGrid = [](QWidget* w, const char* name) {
        auto* g = new QGridLayout(w);
        g->setObjectName(QString::fromLatin1(name));
        g->setVerticalSpacing(2);
        g->setContentsMargins(0, 0, 0, 0);
        return g;
    };

    widgetDateNum = new QWidget(patientWidget);
    widgetDateNum->setObjectName(QStringLiteral("widgetDateNum"));
    widgetDateNum->setMinimumWidth(300);
    gridLayout_16 = headerGrid(widgetDateNum, "gridLayout_16");
    label_4 = titleLabel(widgetDateNum, "label_4");
    gridLayout_16->addWidget(label_4, 0, 0);
    labNumFiche = label(widgetDateNum, "labNumFiche");
    labNumFiche->setStyleSheet(QString::fromLatin1(kHeaderValueStyle));
    labNumFiche->setAlignment(Qt::AlignCenter);
    fixHeight(labNumFiche, 25);
    gridLayout_16->addWidget(labNumFiche, 0, 1);
    label_7 = titleLabel(widgetDateNum, "label_7");
    gridLayout_16->addWidget(label_7, 1, 0);
    labDate = label(widgetDateNum, "labDate");
    labDate->setStyleSheet(QString::fromLatin1(kHeaderValueStyle));
    labDate->setAlignment(Qt::AlignCenter);
    fixHeight(labDate, 25);
    gridLayout_16->addWidget(labDate, 1, 1);
    horizontalLayout_2->addWidget(widgetDateNum);

    widget = new QWidget(patientWidget);
    widget->setObjectName(QStringLiteral("widget"));
    gridLayout_9 = headerGrid(widget, "gridLayout_9");
    labelPatient = titleLabel(widget, "labelPatient");
    gridLayout_9->addWidget(labelPatient, 0, 0);
    butPatient = new QPushButton(widget);
    butPatient->setObjectName(QStringLiteral("butPatient"));
    butPatient->setContextMenuPolicy(Qt::DefaultContextMenu);
    butPatient->setStyleSheet(QString::fromLatin1(kHeaderButtonStyle));
    fixHeight(butPatient, 25);
    // A column span of -1 stretches the button to the right edge of the grid, whatever the number
    // of columns.
    gridLayout_9->addWidget(butPatient, 0, 1, 1, -1);
    labelLabo = titleLabel(widget, "labelLabo");
    gridLayout_9->addWidget(labelLabo, 1, 0);
    butCollaborateur = new QPushButton(widget);
    butCollaborateur->setObjectName(QStringLiteral("butCollaborateur"));
    butCollaborateur->setStyleSheet(QString::fromLatin1(kHeaderButtonStyle));
    // With both flags off, the button is not triggered by the Enter key when the window is shown
    // as or within a dialog.
    butCollaborateur->setDefault(false);
    butCollaborateur->setAutoDefault(false);
    fixHeight(butCollaborateur, 25);
    gridLayout_9->addWidget(butCollaborateur, 1, 1, 1, -1);
    horizontalLayout_2->addWidget(widget);

    widgetAgeSexe = new QWidget(patientWidget);
    widgetAgeSexe->setObjectName(QStringLiteral("widgetAgeSexe"));
    widgetAgeSexe->setMaximumWidth(250);
    gridLayout_6 = headerGrid(widgetAgeSexe, "gridLayout_6");
    labelAge = titleLabel(widgetAgeSexe, "labelAge");
    gridLayout_6->addWidget(labelAge, 0, 0);
    comboAge = new QLineEdit(widgetAgeSexe);
    comboAge->setObjectName(QStringLiteral("comboAge"));
    // Two characters at most, so typing stops at 99. The field does not restrict input to digits
    // here.
    comboAge->setMaxLength(2);
    comboAge->setAlignment(Qt::AlignCenter);
    comboAge->setStyleSheet(QString::fromLatin1(kHeaderButtonStyle));
    fixHeight(comboAge, 25);
    gridLayout_6->addWidget(comboAge, 0, 1);
    labelSexe = titleLabel(widgetAgeSexe, "labelSexe");
    gridLayout_6->addWidget(labelSexe, 1, 0);
    comboSexe = new QComboBox(widgetAgeSexe);
    comboSexe->setObjectName(QStringLiteral("comboSexe"));
    comboSexe->setStyleSheet(QString::fromLatin1(kHeaderButtonStyle));
    // The list has no entries yet; retranslateUi inserts them because they need translating.
    fixHeight(comboSexe, 25);
    gridLayout_6->addWidget(comboSexe, 1, 1);
    horizontalLayout_2->addWidget(widgetAgeSexe);
    gridLayout_8->addWidget(patientWidget, 0, 0);

    // ---- Order row
    widget_17 = new QWidget(mainwidget);
    widget_17->setObjectName(QStringLiteral("widget_17"));
    gridLayout_10 = new QGridLayout(widget_17);
    gridLayout_10->setObjectName(QStringLiteral("gridLayout_10"));
    gridLayout_10->setContentsMargins(0, 0, 4, 0);
    // The expanding spacer takes all the free width and pushes the order number and the delivery
    // date to the right.
    horizontalSpacer_17 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout_10->addItem(horizontalSpacer_17, 0, 0);
    labNumBonCommande = label(widget_17, "labNumBonCommande");
    labNumBonCommande->setFont(headerFont(true));
    gridLayout_10->addWidget(labNumBonCommande, 0, 1);
    numBonCommande = label(widget_17, "numBonCommande");
    numBonCommande->setFont(headerFont(false));
    // The minimum width keeps the grey field recognisable while the number is short or empty.
    numBonCommande->setMinimumWidth(100);
    numBonCommande->setAlignment(Qt::AlignCenter);
    numBonCommande->setStyleSheet(QStringLiteral("background: rgb(200,200,200);\ncolor: black;"));
    gridLayout_10->addWidget(numBonCommande, 0, 2);
    labelDateLivrTitre = label(widget_17, "labelDateLivrTitre");
    labelDateLivrTitre->setFont(headerFont(true));
    gridLayout_10->addWidget(labelDateLivrTitre, 0, 3);
    labelDatelivraison = label(widget_17, "labelDatelivraison");
    labelDatelivraison->setFont(headerFont(false));
    labelDatelivraison->setMinimumWidth(106);
    labelDatelivraison->setAlignment(Qt::AlignCenter);
    labelDatelivraison->setStyleSheet(
        QStringLiteral("background: rgb(200,200,200);\ncolor: black;"));
    gridLayout_10->addWidget(labelDatelivraison, 0, 4);
    gridLayout_8->addWidget(widget_17, 1, 0);

    tbShowShadeComment = new QToolButton(mainwidget);
    tbShowShadeComment->setObjectName(QStringLiteral("tbShowShadeComment"));
    tbShowShadeComment->setIcon(makeIcon(QStringLiteral(":/Icon/icon/shadeComment_check.png")));
    tbShowShadeComment->setIconSize(QSize(50, 50));
    tbShowShadeComment->setAutoRaise(true);
    // The second rule hides the small arrow that Qt draws on a tool button once a menu is attached
    // to it.
    tbShowShadeComment->setStyleSheet(QStringLiteral(
        "QToolButton {background: rgb(72,72,72);}\nQToolButton::menu-indicator { image: none; }"));
    // Spans the two rows of the header and the order row, so the button sits centred in the space
    // beside both.
    gridLayout_8->addWidget(tbShowShadeComment, 0, 1, 2, 1);

    // ---- Action column
    widget1 = new QWidget(mainwidget);
    widget1->setObjectName(QStringLiteral("widget1"));
    widget1->setMaximumWidth(125);
    gridLayout = new QGridLayout(widget1);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(1, 1, 1, 1);
    butSaveFiche = new QToolButton(widget1);
    butSaveFiche->setObjectName(QStringLiteral("butSaveFiche"));
    // Instant popup opens the button's menu on press, with no delay and no separate arrow to aim
    // at.
    butSaveFiche->setPopupMode(QToolButton::InstantPopup);
    butSaveFiche->setAutoRaise(true);
    {
        // Built in place and not through makeIcon, since the cached icons hold pictures for the
        // normal mode only and this one adds a picture for the disabled mode.
        QIcon icon;
        icon.addFile(QStringLiteral(":/Icon/icon/export-icon.png"), QSize(), QIcon::Normal,
                     QIcon::Off);
        icon.addFile(QStringLiteral(":/Icon/icon/null.png"), QSize(), QIcon::Disabled, QIcon::On);
        butSaveFiche->setIcon(icon);
    }
    butSaveFiche->setIconSize(QSize(50, 50));
    butSaveFiche->setStyleSheet(QStringLiteral("QToolButton {background: rgb(72,72,72);}"));
    gridLayout->addWidget(butSaveFiche, 0, 0, Qt::AlignHCenter);
    butVal = new QToolButton(widget1);
    butVal->setObjectName(QStringLiteral("butVal"));
    // The height of 200 to 250 leaves room for the 70-pixel icon and the multi-line captions of
    // applyProgressState, which in state 2 has a rule and up to three lines on the shipment under
    // the first word.
    butVal->setMinimumSize(100, 200);
    butVal->setMaximumHeight(250);
    butVal->setAutoRaise(false);
    // A starting value: buildFiche switches the button to text under icon before it sets a
    // caption.
    butVal->setToolButtonStyle(Qt::ToolButtonFollowStyle);
    butVal->setIcon(makeIcon(QStringLiteral(":/Icon/icon/sendButton.png")));
    butVal->setIconSize(QSize(70, 70));
    butVal->setStyleSheet(
        QStringLiteral("QToolButton {\n\tbackground-color: rgb(112,179,211);\n\tcolor: white\n}"));
    gridLayout->addWidget(butVal, 1, 0);
    labelLogo = label(widget1, "labelLogo");
    // Equal minimum and maximum sizes fix the label at 55 x 250, and the picture is scaled to fill
    // it exactly, without regard to its own proportions.
    labelLogo->setMinimumSize(55, 250);
    labelLogo->setMaximumSize(55, 250);
    labelLogo->setScaledContents(true);
    labelLogo->setAlignment(Qt::AlignCenter);
    labelLogo->setPixmap(
        QPixmap(QStringLiteral(":/BackGround/images/Background/KVX_logo_trans2 - flip.png")));
    gridLayout->addWidget(labelLogo, 2, 0, Qt::AlignHCenter);

    // ---- Tab widget
    toolBox = new QTabWidget(mainwidget);
    toolBox->setObjectName(QStringLiteral("toolBox"));
    toolBox->setTabPosition(QTabWidget::North);
    toolBox->setTabsClosable(false);
    toolBox->setMovable(false);
    toolBox->setDocumentMode(false);
    // The tab bar can be reached with the Tab key, but clicking on it does not take the keyboard
    // focus from the field being edited.
    toolBox->setFocusPolicy(Qt::TabFocus);
    {
        QFont f;
        f.setFamily(QStringLiteral("13 14px"));
        f.setWeight(QFont::Normal);
        toolBox->setFont(f);
    }
    toolBox->setStyleSheet(QString::fromLatin1(kTabStyle));

    // Analysis tab
    tabWidgetPage1 = new QWidget();
    tabWidgetPage1->setObjectName(QStringLiteral("tabWidgetPage1"));
    tabWidgetPage1->setStyleSheet(QString::fromLatin1(kPage1Style));
    gridLayout_3 = new QGridLayout(tabWidgetPage1);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    gridLayout_3->setContentsMargins(0, 0, 0, 0);
    tab1frame = new QWidget(tabWidgetPage1);
    tab1frame->setObjectName(QStringLiteral("tab1frame"));
    horizontalLayout = new QHBoxLayout(tab1frame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(4, 0, 4, 0);

    widImgTools = new QWidget(tab1frame);
    widImgTools->setObjectName(QStringLiteral("widImgTools"));
    // The buttons below this widget are meant to show just their pictures. The fully transparent
    // background and missing border override the white that kPage1Style gives to tool buttons.
    widImgTools->setStyleSheet(QStringLiteral(
        "QToolButton {\n\tbackground-color: rgba(255, 255, 255, 0);\n\tborder: 0px;\n}"));
    // Rows and columns of the analysis tools: the zone bar above the picture in column 1, the tool
    // column to its left, the shade guide to its right, the tool pages across all three columns in
    // row 2, and a spacer in row 3. The spacing of 2 is a starting value that resizeImages
    // replaces.
    gridLayout_12 = new QGridLayout(widImgTools);
    gridLayout_12->setObjectName(QStringLiteral("gridLayout_12"));
    gridLayout_12->setSpacing(2);
    gridLayout_12->setContentsMargins(0, 0, 0, 2);

    widTools = new QWidget(widImgTools);
    widTools->setObjectName(QStringLiteral("widTools"));
    verticalLayout_4 = new QVBoxLayout(widTools);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);
    // Not checkable, so it acts like a command and takes no part in the exclusive choice of the
    // tools below it.
    butContour = toolButton(widTools, "butContour", QStringLiteral(":/Icon/icon/iconeContour.png"),
                            QString(), false);
    butTranslu = toolButton(widTools, "butTranslu", QStringLiteral(":/Icon/icon/translu.png"),
                            QStringLiteral(":/Icon/icon/translu_check.png"), true);
    butAnalyseBlWh =
        toolButton(widTools, "butAnalyseBlWh", QStringLiteral(":/Icon/icon/toolBlWh.png"),
                   QStringLiteral(":/Icon/icon/toolBlWh_check.png"), true);
    butMeasuring = toolButton(widTools, "butMeasuring", QStringLiteral(":/Icon/icon/measuring.png"),
                              QStringLiteral(":/Icon/icon/measuring_check.png"), true);
    butEcartsTeinte =
        toolButton(widTools, "butEcartsTeinte", QStringLiteral(":/Icon/icon/toolEcartTeinte.png"),
                   QStringLiteral(":/Icon/icon/toolEcartTeinte_check.png"), true);
    // A stand-by member of the tool column's exclusive group. Such a group keeps one button
    // checked and does not let a click uncheck it, so "no tool" needs a button of its own. It
    // starts checked, which leaves the four real tools unchecked; checking it again in code
    // switches the current tool off.
    tbDummy = new QToolButton(widTools);
    tbDummy->setObjectName(QStringLiteral("tbDummy"));
    tbDummy->setCheckable(true);
    tbDummy->setChecked(true);
    tbDummy->setAutoRepeat(false);
    tbDummy->setAutoExclusive(true);
    for (QToolButton* b :
         {butContour, butTranslu, butAnalyseBlWh, butMeasuring, butEcartsTeinte, tbDummy})
        verticalLayout_4->addWidget(b);
    gridLayout_12->addWidget(widTools, 1, 0);

    widStratification = new QWidget(widImgTools);
    widStratification->setObjectName(QStringLiteral("widStratification"));
    // The same width as the picture view below, so the zone bar starts and ends with it.
    widStratification->setMinimumWidth(402);
    widStratification->setMaximumWidth(402);
    horizontalLayout_4 = new QHBoxLayout(widStratification);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(6);
    horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    // This spacer and its twin after the buttons share the free width, which centres the row of
    // modes and leaves the dial at the right end.
    horizontalLayout_4->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    butImage = toolButton(widStratification, "butImage", QStringLiteral(":/Icon/icon/camera.png"),
                          QStringLiteral(":/Icon/icon/camera_check.png"), true);
    // The plain picture is the starting mode. As the first checked member of its exclusive group
    // it also guarantees that one mode is active from the beginning.
    butImage->setChecked(true);
    but1zone = toolButton(widStratification, "but1zone", QStringLiteral(":/Icon/icon/0zone.png"),
                          QStringLiteral(":/Icon/icon/0zone_check.png"), true);
    but1zone->setChecked(false);
    but3zones = toolButton(widStratification, "but3zones", QStringLiteral(":/Icon/icon/2zone.png"),
                           QStringLiteral(":/Icon/icon/2zone_check.png"), true);
    but9zones = toolButton(widStratification, "but9zones", QStringLiteral(":/Icon/icon/5zone.png"),
                           QStringLiteral(":/Icon/icon/5zone_check.png"), true);
    butMultizone =
        toolButton(widStratification, "butMultizone", QStringLiteral(":/Icon/icon/6zone.png"),
                   QStringLiteral(":/Icon/icon/6zone_check.png"), true);
    tbSelectTeintier = toolButton(widStratification, "tbSelectTeintier",
                                  QStringLiteral(":/Icon/icon/teintier.png"), QString(), false);
    // This button opens a menu on press and is not checkable, so picking a shade guide leaves the
    // current zone mode as it is.
    tbSelectTeintier->setPopupMode(QToolButton::InstantPopup);
    for (QToolButton* b :
         {butImage, but1zone, but3zones, but9zones, butMultizone, tbSelectTeintier})
        horizontalLayout_4->addWidget(b);
    horizontalLayout_4->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    dialAvgMultizone = new QDial(widStratification);
    dialAvgMultizone->setObjectName(QStringLiteral("dialAvgMultizone"));
    // Nine positions, 0 to 8, starting at 2. The label next to the dial stays empty until other
    // code writes the value.
    dialAvgMultizone->setRange(0, 8);
    dialAvgMultizone->setValue(2);
    horizontalLayout_4->addWidget(dialAvgMultizone);
    labAvgMultizone = label(widStratification, "labAvgMultizone");
    labAvgMultizone->setMinimumSize(25, 45);
    labAvgMultizone->setMaximumSize(25, 45);
    horizontalLayout_4->addWidget(labAvgMultizone);
    gridLayout_12->addWidget(widStratification, 0, 1);

    imageCommande = new QGraphicsView(widImgTools);
    imageCommande->setObjectName(QStringLiteral("imageCommande"));
    // The fixed 402 x 402 leaves one pixel on each side around the 400 x 400 scene, enough for a
    // thin frame. If one of the sizes changes, the other and the width of widStratification have
    // to follow.
    imageCommande->setMinimumSize(402, 402);
    imageCommande->setMaximumSize(402, 402);
    // A fixed scene rectangle stops the view from rescaling or scrolling its area as items are
    // added; without it the area would grow with the items.
    imageCommande->setSceneRect(0, 0, 400, 400);
    imageCommande->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    imageCommande->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With tracking on, the view receives mouse moves even while no button is held down.
    imageCommande->setMouseTracking(true);
    gridLayout_12->addWidget(imageCommande, 1, 1);

    widget_5 = new QWidget(widImgTools);
    widget_5->setObjectName(QStringLiteral("widget_5"));
    verticalLayout = new QVBoxLayout(widget_5);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    swColorTools = new QStackedWidget(widget_5);
    swColorTools->setObjectName(QStringLiteral("swColorTools"));
    swColorTools->setMinimumHeight(150);
    verticalLayout->addWidget(swColorTools);
    // The tool pages run under the tool column and the shade guide box as well: the
    // shade-difference page needs more than the view's width.
    gridLayout_12->addWidget(widget_5, 2, 0, 1, 3);

    // An empty page that takes index 0. The pages added below follow as 1 for shade difference, 2
    // for brightness and contrast and 3 for measuring.
    pageToolClassic = new QWidget();
    pageToolClassic->setObjectName(QStringLiteral("pageToolClassic"));
    swColorTools->addWidget(pageToolClassic);

    // Shade-difference page
    pageToolEcartTeinte = toolPage(
        swColorTools, "pageToolEcartTeinte", "horizontalLayout_13", &horizontalLayout_13, &label_3,
        "label_3", QStringLiteral(":/Icon/icon/toolEcartTeinte_check.png"), &line_7, "line_7");
    widget_10 = new QWidget(pageToolEcartTeinte);
    widget_10->setObjectName(QStringLiteral("widget_10"));
    widget_10->setStyleSheet(
        QStringLiteral("QProgressBar::chunk{background-color:rgb(4,174,209)}"));
    gridLayout_14 = new QGridLayout(widget_10);
    gridLayout_14->setObjectName(QStringLiteral("gridLayout_14"));
    gridLayout_14->setSpacing(2);
    gridLayout_14->setContentsMargins(4, 2, 4, 2);
    widget_2 = new QWidget(widget_10);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    gridLayout_19 = new QGridLayout(widget_2);
    gridLayout_19->setObjectName(QStringLiteral("gridLayout_19"));
    gridLayout_19->setHorizontalSpacing(2);
    gridLayout_19->setContentsMargins(0, 9, 0, 9);
    widget_12 = new QWidget(widget_2);
    widget_12->setObjectName(QStringLiteral("widget_12"));
    widget_12->setMinimumWidth(100);
    horizontalLayout_17 = new QHBoxLayout(widget_12);
    horizontalLayout_17->setObjectName(QStringLiteral("horizontalLayout_17"));
    horizontalLayout_17->setSpacing(2);
    horizontalLayout_17->setContentsMargins(0, 0, 0, 0);
    // The two radio buttons have widget_12 to themselves, so they exclude each other without a
    // QButtonGroup and are not affected by radio buttons elsewhere.
    rbToolLab = new QRadioButton(widget_12);
    rbToolLab->setObjectName(QStringLiteral("rbToolLab"));
    rbToolLab->setChecked(true);
    horizontalLayout_17->addWidget(rbToolLab);
    rbToolLch = new QRadioButton(widget_12);
    rbToolLch->setObjectName(QStringLiteral("rbToolLch"));
    horizontalLayout_17->addWidget(rbToolLch);
    gridLayout_19->addWidget(widget_12, 0, 0, 1, 2);
    labToolShade = label(widget_2, "labToolShade");
    labToolShade->setAlignment(Qt::AlignCenter);
    gridLayout_19->addWidget(labToolShade, 0, 2, 1, 4);
    labToolDeltaE = label(widget_2, "labToolDeltaE");
    labToolDeltaE->setAlignment(Qt::AlignCenter);
    // The minimum width keeps the column from shrinking and moving its neighbours when the text is
    // short or empty.
    labToolDeltaE->setMinimumWidth(90);
    {
        QFont f;
        f.setPointSize(11);
        f.setBold(true);
        labToolDeltaE->setFont(f);
    }
    gridLayout_19->addWidget(labToolDeltaE, 0, 6);
    gridLayout_19->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Expanding), 1,
                           0);
    // One entry describes a complete row of the table. Each widget is given as the address of its
    // Ui_fiche member plus its object name, so that the loop below can both create the label and
    // store it in the right member.
    struct ValueRow
    {
        QLabel** title;
        const char* titleName;
        QLabel** value;
        const char* valueName;
        QLabel** letter;
        const char* letterName;
        QLabel** min;
        const char* minName;
        QLabel** slider;
        const char* sliderName;
        QLabel** max;
        const char* maxName;
    };
    // The members are named after both colour notations because the same three rows serve Lab and
    // Lch: the first for L, the second for a or C, the third for b or h.
    const ValueRow rows[3] = {
        {&labCIELL, "labCIELL", &qlCIELLValue, "qlCIELLValue", &labL, "labL", &labEcartTeinteLMin,
         "labEcartTeinteLMin", &labLSlider, "labLSlider", &labEcartTeinteLMax,
         "labEcartTeinteLMax"},
        {&labCIEAC, "labCIEAC", &qlCIEACValue, "qlCIEACValue", &labAC, "labAC", &labEcartTeinteAMin,
         "labEcartTeinteAMin", &labASlider, "labASlider", &labEcartTeinteAMax,
         "labEcartTeinteAMax"},
        {&labCIEBH, "labCIEBH", &qlCIEBHValue, "qlCIEBHValue", &labBH, "labBH", &labEcartTeinteBMin,
         "labEcartTeinteBMin", &labBSlider, "labBSlider", &labEcartTeinteBMax,
         "labEcartTeinteBMax"},
    };
    for (int r = 0; r < 3; ++r) {
        const ValueRow& v = rows[r];
        // Every second grid row is left for a spacer: r = 0, 1, 2 gives the rows 2, 4 and 6, and
        // the spacers go into 3, 5 and 7. Rows 0 and 1 are already taken by the buttons and the
        // first spacer.
        const int row = 2 + r * 2;
        *v.title = label(widget_2, v.titleName);
        (*v.title)->setAlignment(Qt::AlignCenter);
        gridLayout_19->addWidget(*v.title, row, 0);
        *v.value = label(widget_2, v.valueName);
        (*v.value)->setMinimumWidth(35);
        (*v.value)->setMargin(2);
        (*v.value)->setStyleSheet(QStringLiteral("background-color: rgb(93,93,93);"));
        // From left to right the columns are title, value, letter, lower end, slider and upper
        // end. The slider is a plain label, so its picture has to be drawn by other code.
        gridLayout_19->addWidget(*v.value, row, 1);
        *v.letter = label(widget_2, v.letterName);
        gridLayout_19->addWidget(*v.letter, row, 2);
        *v.min = label(widget_2, v.minName);
        (*v.min)->setMinimumWidth(25);
        gridLayout_19->addWidget(*v.min, row, 3);
        *v.slider = label(widget_2, v.sliderName);
        (*v.slider)->setMinimumSize(175, 20);
        // The minimum of 175 x 20 set just above reserves the space for the scale while the label
        // is still empty.
        gridLayout_19->addWidget(*v.slider, row, 4);
        *v.max = label(widget_2, v.maxName);
        (*v.max)->setMinimumWidth(25);
        gridLayout_19->addWidget(*v.max, row, 5);
        gridLayout_19->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Expanding),
                               row + 1, 0);
    }
    labDeltaESlider = label(widget_2, "labDeltaESlider");
    labDeltaESlider->setMinimumWidth(15);
    // Starts in row 2 and spans five rows, 2 to 6, which is exactly from the first to the third
    // value row. In column 6 it stands under the total difference in row 0. Adding a value row
    // means raising the span by 2.
    gridLayout_19->addWidget(labDeltaESlider, 2, 6, 5, 1);
    gridLayout_14->addWidget(widget_2, 0, 0);
    tbEcartTeinteInfo = new QToolButton(widget_10);
    tbEcartTeinteInfo->setObjectName(QStringLiteral("tbEcartTeinteInfo"));
    tbEcartTeinteInfo->setMinimumWidth(25);
    tbEcartTeinteInfo->setMaximumWidth(25);
    tbEcartTeinteInfo->setIcon(makeIcon(QStringLiteral(":/Icon/icon/infoMini.png")));
    tbEcartTeinteInfo->setIconSize(QSize(25, 25));
    gridLayout_14->addWidget(tbEcartTeinteInfo, 0, 1);
    horizontalLayout_13->addWidget(widget_10);

    // Brightness and contrast page
    pageToolAnalyseBlWh = toolPage(
        swColorTools, "pageToolAnalyseBlWh", "horizontalLayout_11", &horizontalLayout_11, &label_5,
        "label_5", QStringLiteral(":/Icon/icon/toolBlWh_check.png"), &line_4, "line_4");
    widget_8 = new QWidget(pageToolAnalyseBlWh);
    widget_8->setObjectName(QStringLiteral("widget_8"));
    gridLayout_13 = new QGridLayout(widget_8);
    gridLayout_13->setObjectName(QStringLiteral("gridLayout_13"));
    // Range and starting value are the same as those of the number field made by the next helper,
    // so each pair shows the same figure from the start. Change both helpers together.
    auto slider = [](QWidget* parent, const char* name) {
        auto* s = new QSlider(Qt::Horizontal, parent);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, 100);
        s->setValue(50);
        return s;
    };
    auto spin = [](QWidget* parent, const char* name) {
        auto* s = new QSpinBox(parent);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, 100);
        s->setValue(50);
        // The number would be hard to read in the default colours on the dark page, hence white;
        // the background comes from the page's own rule.
        s->setStyleSheet(QStringLiteral("color: white;"));
        return s;
    };
    label_2 = label(widget_8, "label_2");
    gridLayout_13->addWidget(label_2, 1, 0);
    hsLuminosite = slider(widget_8, "hsLuminosite");
    gridLayout_13->addWidget(hsLuminosite, 1, 1);
    sbLuminosite = spin(widget_8, "sbLuminosite");
    gridLayout_13->addWidget(sbLuminosite, 1, 2);
    label_9 = label(widget_8, "label_9");
    gridLayout_13->addWidget(label_9, 2, 0);
    hsContraste = slider(widget_8, "hsContraste");
    gridLayout_13->addWidget(hsContraste, 2, 1);
    sbContraste = spin(widget_8, "sbContraste");
    gridLayout_13->addWidget(sbContraste, 2, 2);
    horizontalLayout_11->addWidget(widget_8);

    // Measuring page
    pageToolMeasuring = toolPage(
        swColorTools, "pageToolMeasuring", "horizontalLayout_12", &horizontalLayout_12, &label_6,
        "label_6", QStringLiteral(":/Icon/icon/measuring_check.png"), &line_6, "line_6");
    widget_9 = new QWidget(pageToolMeasuring);
    widget_9->setObjectName(QStringLiteral("widget_9"));
    horizontalLayout_16 = new QHBoxLayout(widget_9);
    horizontalLayout_16->setObjectName(QStringLiteral("horizontalLayout_16"));
    // One expanding spacer on each side keeps the caption and the display together in the middle
    // of the page.
    horizontalLayout_16->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    qlDistanceLabel = label(widget_9, "qlDistanceLabel");
    horizontalLayout_16->addWidget(qlDistanceLabel);
    lcdMeasuredDistance = new QLCDNumber(widget_9);
    lcdMeasuredDistance->setObjectName(QStringLiteral("lcdMeasuredDistance"));
    horizontalLayout_16->addWidget(lcdMeasuredDistance);
    horizontalLayout_16->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout_12->addWidget(widget_9);

    // Shade guide box
    widget_3 = new QWidget(widImgTools);
    widget_3->setObjectName(QStringLiteral("widget_3"));
    // The box has a fixed size of 150 x 400, close to the 402 pixels of the picture view beside
    // it, so a long legend cannot change the height of the row.
    widget_3->setMinimumSize(150, 400);
    widget_3->setMaximumSize(150, 400);
    horizontalLayout_9 = new QHBoxLayout(widget_3);
    horizontalLayout_9->setObjectName(QStringLiteral("horizontalLayout_9"));
    horizontalLayout_9->setSpacing(0);
    horizontalLayout_9->setContentsMargins(0, 0, 0, 0);
    gbTeintier = new QGroupBox(widget_3);
    gbTeintier->setObjectName(QStringLiteral("gbTeintier"));
    gbTeintier->setMinimumSize(150, 400);
    gbTeintier->setMaximumSize(150, 400);
    gbTeintier->setAlignment(Qt::AlignCenter);
    // The guide's name in a smaller size than the interface's, so that it fits the box's width.
    gbTeintier->setStyleSheet(QStringLiteral("QGroupBox {color: white; font-size: 10pt;}"));
    gridLayout_15 = new QGridLayout(gbTeintier);
    gridLayout_15->setObjectName(QStringLiteral("gridLayout_15"));
    gridLayout_15->setContentsMargins(4, 4, 4, 4);
    // Spacers in columns 0 and 2 centre the name of the clicked shade, while the legend in the
    // next row uses all three columns.
    gridLayout_15->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0,
                           0);
    labMultiZoneShadeClicked = label(gbTeintier, "labMultiZoneShadeClicked");
    labMultiZoneShadeClicked->setAlignment(Qt::AlignCenter);
    labMultiZoneShadeClicked->setMargin(2);
    labMultiZoneShadeClicked->setMinimumWidth(100);
    gridLayout_15->addWidget(labMultiZoneShadeClicked, 0, 1);
    gridLayout_15->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0,
                           2);
    labelEchelle = label(gbTeintier, "labelEchelle");
    labelEchelle->setAlignment(Qt::AlignCenter);
    gridLayout_15->addWidget(labelEchelle, 1, 0, 1, 3);
    horizontalLayout_9->addWidget(gbTeintier);
    gridLayout_12->addWidget(widget_3, 1, 2);
    // The last row absorbs any extra height, so the rows above stay together at the top when the
    // window grows.
    gridLayout_12->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3,
                           1);
    horizontalLayout->addWidget(widImgTools);

    line_2 = line(tab1frame, "line_2", QFrame::VLine);
    // Fixed at one pixel and coloured like the page, the line separates the two halves without
    // standing out.
    line_2->setMinimumWidth(1);
    line_2->setMaximumWidth(1);
    line_2->setStyleSheet(QStringLiteral("background-color: rgb(93,93,93);"));
    horizontalLayout->addWidget(line_2);

    widAnalyseRight = new QWidget(tab1frame);
    widAnalyseRight->setObjectName(QStringLiteral("widAnalyseRight"));
    gridLayout_2 = new QGridLayout(widAnalyseRight);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    // Starting margins only: resizeImages sets all four to 16 in a large window and to 0
    // otherwise.
    gridLayout_2->setContentsMargins(0, 9, 0, 9);
    gridLayout_2->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0,
                          0);
    widReferenceToothSelect = new QWidget(widAnalyseRight);
    widReferenceToothSelect->setObjectName(QStringLiteral("widReferenceToothSelect"));
    // Equal to the smaller chart size of 427 x 175 in resizeImages, so the chart is never cut off
    // in a small window. The container itself is empty here.
    widReferenceToothSelect->setMinimumSize(427, 175);
    gridLayout_2->addWidget(widReferenceToothSelect, 0, 1);
    gridLayout_2->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0,
                          2);
    widgContextPictures = new QWidget(widAnalyseRight);
    widgContextPictures->setObjectName(QStringLiteral("widgContextPictures"));
    // Limits the height of the photo block, so that extra height does not pull its rows apart.
    widgContextPictures->setMaximumHeight(400);
    gridLayout_4 = new QGridLayout(widgContextPictures);
    gridLayout_4->setObjectName(QStringLiteral("gridLayout_4"));
    gridLayout_4->setContentsMargins(1, 1, 1, 1);
    widget2 = new QWidget(widgContextPictures);
    widget2->setObjectName(QStringLiteral("widget2"));
    horizontalLayout_6 = new QHBoxLayout(widget2);
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
    labelZonage_2 = label(widget2, "labelZonage_2");
    {
        QFont f;
        f.setPointSize(10);
        f.setBold(true);
        labelZonage_2->setFont(f);
    }
    horizontalLayout_6->addWidget(labelZonage_2);
    butDeleteContext = new QToolButton(widget2);
    butDeleteContext->setObjectName(QStringLiteral("butDeleteContext"));
    butDeleteContext->setIcon(makeIcon(QStringLiteral(":/Icon/icon/photo_delete.png")));
    butDeleteContext->setIconSize(QSize(30, 30));
    horizontalLayout_6->addWidget(butDeleteContext);
    butAddContext = new QToolButton(widget2);
    butAddContext->setObjectName(QStringLiteral("butAddContext"));
    butAddContext->setIcon(makeIcon(QStringLiteral(":/Icon/icon/gsm.png")));
    butAddContext->setIconSize(QSize(30, 30));
    horizontalLayout_6->addWidget(butAddContext);
    gridLayout_4->addWidget(widget2, 0, 0, 1, 2);
    // The four photo buttons behave alike: a press opens the attached menu, and a right click
    // emits customContextMenuRequested and does nothing by itself. The minimum of 210 x 155 is the
    // small photo size that resizeImages also uses.
    auto photoButton = [this](const char* name) {
        auto* b = new QToolButton(widgContextPictures);
        b->setObjectName(QString::fromLatin1(name));
        b->setPopupMode(QToolButton::InstantPopup);
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        b->setMinimumSize(210, 155);
        b->setStyleSheet(QStringLiteral("background: rgb(200,200,200);"));
        return b;
    };
    ContextBut_visage = photoButton("ContextBut_visage");
    // The four slots form a 2 x 2 block in rows 1 and 2; resizeImages relies on the same order,
    // face, smile and two retractor views, to match buttons with stored pictures.
    gridLayout_4->addWidget(ContextBut_visage, 1, 0);
    contexteBut_sourire = photoButton("contexteBut_sourire");
    gridLayout_4->addWidget(contexteBut_sourire, 1, 1);
    contexteBut_ecart1 = photoButton("contexteBut_ecart1");
    gridLayout_4->addWidget(contexteBut_ecart1, 2, 0);
    contexteBut_ecart2 = photoButton("contexteBut_ecart2");
    gridLayout_4->addWidget(contexteBut_ecart2, 2, 1);
    pbContextQuota = new QProgressBar(widgContextPictures);
    pbContextQuota->setObjectName(QStringLiteral("pbContextQuota"));
    pbContextQuota->setValue(0);
    // Without its text the bar shows the share purely as a length; it runs under both photo
    // columns.
    pbContextQuota->setTextVisible(false);
    pbContextQuota->setMaximumHeight(15);
    pbContextQuota->setStyleSheet(QString::fromLatin1(kQuotaStyle));
    gridLayout_4->addWidget(pbContextQuota, 3, 0, 1, 2);
    gridLayout_2->addWidget(widgContextPictures, 1, 0, 1, 3);
    horizontalLayout->addWidget(widAnalyseRight);
    gridLayout_3->addWidget(tab1frame, 0, 0);
    // The tab widget takes over the page, which was created without a parent. The title stays
    // empty until retranslateUi sets it, looking the tab up by its page.
    toolBox->addTab(tabWidgetPage1, makeIcon(QStringLiteral(":/Icon/icon/av0.png")), QString());

    // Production tab
    tabWidgetPage2 = new QWidget();
    tabWidgetPage2->setObjectName(QStringLiteral("tabWidgetPage2"));
    // A rule without a selector colours this page and everything in it, unlike the analysis page,
    // whose rule is tied to its name. Controls that should be white need their own sheet, as
    // frame_5 has.
    tabWidgetPage2->setStyleSheet(QStringLiteral("background: rgb(93,93,93);"));
    gridLayout_5 = new QGridLayout(tabWidgetPage2);
    gridLayout_5->setObjectName(QStringLiteral("gridLayout_5"));
    gridLayout_5->setContentsMargins(0, 0, 0, 0);
    frame_3 = new QWidget(tabWidgetPage2);
    frame_3->setObjectName(QStringLiteral("frame_3"));
    horizontalLayout_10 = new QHBoxLayout(frame_3);
    horizontalLayout_10->setObjectName(QStringLiteral("horizontalLayout_10"));
    horizontalLayout_10->setContentsMargins(4, 0, 4, 0);

    widgetpage2Bis = new QWidget(frame_3);
    widgetpage2Bis->setObjectName(QStringLiteral("widgetpage2Bis"));
    verticalLayout_8 = new QVBoxLayout(widgetpage2Bis);
    verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
    verticalLayout_8->setSpacing(0);
    verticalLayout_8->setContentsMargins(0, 0, 0, 0);
    widget_4 = new QWidget(widgetpage2Bis);
    widget_4->setObjectName(QStringLiteral("widget_4"));
    gridLayout_11 = new QGridLayout(widget_4);
    gridLayout_11->setObjectName(QStringLiteral("gridLayout_11"));
    gridLayout_11->setContentsMargins(9, 4, 9, 4);
    labelCommande = label(widget_4, "labelCommande");
    labelCommande->setAlignment(Qt::AlignCenter);
    // The label shows either the drawing or the message of showReferenceToothMessage; wrapping
    // lets that sentence fit into the fixed width of 400.
    labelCommande->setWordWrap(true);
    labelCommande->setMinimumSize(400, 400);
    labelCommande->setMaximumSize(400, 400);
    gridLayout_11->addWidget(labelCommande, 0, 0);
    verticalLayout_8->addWidget(widget_4);
    line_18 = line(widgetpage2Bis, "line_18", QFrame::HLine);
    verticalLayout_8->addWidget(line_18);
    scrollArea_2 = new QScrollArea(widgetpage2Bis);
    scrollArea_2->setObjectName(QStringLiteral("scrollArea_2"));
    // The contents follow the size of the visible area, so they use the full width and scroll only
    // when they need more height than there is.
    scrollArea_2->setWidgetResizable(true);
    scrollAreaWidgetContents_2 = new QWidget();
    scrollAreaWidgetContents_2->setObjectName(QStringLiteral("scrollAreaWidgetContents_2"));
    verticalLayout_5 = new QVBoxLayout(scrollAreaWidgetContents_2);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setSpacing(0);
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    frame_5 = new QWidget(scrollAreaWidgetContents_2);
    frame_5->setObjectName(QStringLiteral("frame_5"));
    frame_5->setStyleSheet(QString::fromLatin1(kFrame5Style));
    gridLayout_7 = new QGridLayout(frame_5);
    gridLayout_7->setObjectName(QStringLiteral("gridLayout_7"));
    gridLayout_7->setSpacing(2);
    gridLayout_7->setContentsMargins(9, 2, 9, 2);
    // Captures the object because the labels are created inside frame_5, which therefore has to
    // exist before the first call.
    auto rowTitle = [this](const char* name) {
        QLabel* l = label(frame_5, name);
        QFont f;
        f.setPointSize(11);
        f.setWeight(QFont::Normal);
        l->setFont(f);
        return l;
    };
    // The buttons are checkable but not auto-exclusive: Qt does not release the other levels when
    // one is pressed, so the code that handles the levels has to keep one checked itself.
    auto requirementButton = [this](const char* name, const QString& icon) {
        auto* b = new QToolButton(frame_5);
        b->setObjectName(QString::fromLatin1(name));
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIcon(makeIcon(icon));
        b->setIconSize(QSize(30, 30));
        b->setStyleSheet(QString::fromLatin1(kCheckedStyle));
        return b;
    };
    labcommandeTeinte = rowTitle("labcommandeTeinte");
    gridLayout_7->addWidget(labcommandeTeinte, 0, 0);
    // The three levels take columns 1 to 3 in rising order, and buildFiche enables them together
    // with the one-zone, three-zone and nine-zone modes.
    ButqualtieA = requirementButton("ButqualtieA", QStringLiteral(":/Icon/icon/exigenceA.png"));
    gridLayout_7->addWidget(ButqualtieA, 0, 1);
    ButqualtieB = requirementButton("ButqualtieB", QStringLiteral(":/Icon/icon/exigenceB.png"));
    gridLayout_7->addWidget(ButqualtieB, 0, 2);
    ButqualtieC = requirementButton("ButqualtieC", QStringLiteral(":/Icon/icon/exigenceC.png"));
    gridLayout_7->addWidget(ButqualtieC, 0, 3);
    labcommandeTrans = rowTitle("labcommandeTrans");
    gridLayout_7->addWidget(labcommandeTrans, 1, 0);
    butTransMoins = new QToolButton(frame_5);
    butTransMoins->setObjectName(QStringLiteral("butTransMoins"));
    butTransMoins->setIcon(makeIcon(QStringLiteral(":/Icon/icon/trans2.png")));
    butTransMoins->setIconSize(QSize(30, 30));
    gridLayout_7->addWidget(butTransMoins, 1, 1);
    // Stands between the minus and plus buttons and shows the current step. Being flat and white
    // on the dark page it looks like a label, yet it remains a button that can be clicked and
    // reached with the keyboard.
    butTransText = new QPushButton(frame_5);
    butTransText->setObjectName(QStringLiteral("butTransText"));
    butTransText->setFlat(true);
    {
        QFont f;
        f.setPointSize(12);
        f.setWeight(QFont::Normal);
        butTransText->setFont(f);
    }
    butTransText->setStyleSheet(QStringLiteral("color: white;"));
    gridLayout_7->addWidget(butTransText, 1, 2);
    butTransPlus = new QToolButton(frame_5);
    butTransPlus->setObjectName(QStringLiteral("butTransPlus"));
    butTransPlus->setIcon(makeIcon(QStringLiteral(":/Icon/icon/trans3.png")));
    butTransPlus->setIconSize(QSize(30, 30));
    gridLayout_7->addWidget(butTransPlus, 1, 3);
    cbTranslu = new QToolButton(frame_5);
    cbTranslu->setObjectName(QStringLiteral("cbTranslu"));
    // Works as an on/off switch next to the steps and starts off; the checked colour from
    // kCheckedStyle makes the state visible.
    cbTranslu->setCheckable(true);
    cbTranslu->setChecked(false);
    cbTranslu->setIcon(makeIcon(QStringLiteral(":/Icon/icon/trans-OnOff.png")));
    cbTranslu->setIconSize(QSize(30, 30));
    cbTranslu->setStyleSheet(QString::fromLatin1(kCheckedStyle));
    gridLayout_7->addWidget(cbTranslu, 1, 4);
    labcommandeTrans_2 = rowTitle("labcommandeTrans_2");
    gridLayout_7->addWidget(labcommandeTrans_2, 2, 0);
    noteCommande = new textEdit(frame_5);
    noteCommande->setObjectName(QStringLiteral("noteCommande"));
    // Spans columns 1 to 4, the full width under the level and translucency buttons.
    gridLayout_7->addWidget(noteCommande, 2, 1, 1, 4);
    verticalLayout_5->addWidget(frame_5);
    // The contents are handed over once their layout is in place, as QScrollArea requires for them
    // to be shown. The scroll area owns them from here on.
    scrollArea_2->setWidget(scrollAreaWidgetContents_2);
    verticalLayout_8->addWidget(scrollArea_2);
    frame_6 = new QWidget(widgetpage2Bis);
    frame_6->setObjectName(QStringLiteral("frame_6"));
    // Only an empty layout is prepared; nothing in this method fills it. The frame is nevertheless
    // enabled and disabled with the other order controls.
    horizontalLayout_8 = new QHBoxLayout(frame_6);
    horizontalLayout_8->setObjectName(QStringLiteral("horizontalLayout_8"));
    horizontalLayout_8->setSpacing(9);
    horizontalLayout_8->setContentsMargins(0, 0, 0, 0);
    verticalLayout_8->addWidget(frame_6);
    horizontalLayout_10->addWidget(widgetpage2Bis);

    line_5 = line(frame_3, "line_5", QFrame::VLine);
    horizontalLayout_10->addWidget(line_5);

    widget_15 = new QWidget(frame_3);
    widget_15->setObjectName(QStringLiteral("widget_15"));
    gridLayout_17 = new QGridLayout(widget_15);
    gridLayout_17->setObjectName(QStringLiteral("gridLayout_17"));
    gridLayout_17->setContentsMargins(9, 0, 9, 0);
    gridLayout_17->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0,
                           0);
    widProductionToothSelect = new QWidget(widget_15);
    widProductionToothSelect->setObjectName(QStringLiteral("widProductionToothSelect"));
    // As on the analysis page, this is the small chart size from resizeImages, so both tooth
    // charts keep the same smallest size.
    widProductionToothSelect->setMinimumSize(427, 175);
    gridLayout_17->addWidget(widProductionToothSelect, 0, 1);
    gridLayout_17->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0,
                           2);
    widTypeCommande = new QWidget(widget_15);
    widTypeCommande->setObjectName(QStringLiteral("widTypeCommande"));
    horizontalLayout_21 = new QHBoxLayout(widTypeCommande);
    horizontalLayout_21->setObjectName(QStringLiteral("horizontalLayout_21"));
    horizontalLayout_21->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Neither button is checked here; buildFiche checks one of them according to the stored type.
    // They share a parent, so checking one releases the other.
    rbAdjointe = new QRadioButton(widTypeCommande);
    rbAdjointe->setObjectName(QStringLiteral("rbAdjointe"));
    horizontalLayout_21->addWidget(rbAdjointe);
    rbConjointe = new QRadioButton(widTypeCommande);
    rbConjointe->setObjectName(QStringLiteral("rbConjointe"));
    horizontalLayout_21->addWidget(rbConjointe);
    horizontalLayout_21->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    gridLayout_17->addWidget(widTypeCommande, 1, 0, 1, 3);
    scrollArea = new QScrollArea(widget_15);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setWidgetResizable(true);
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    verticalLayout_2 = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    frameTypeCommande = new QFrame(scrollAreaWidgetContents);
    frameTypeCommande->setObjectName(QStringLiteral("frameTypeCommande"));
    // The frame gets a layout without spacing or margins but no contents. Its parent scrolls, so
    // the form placed inside may become taller than the tab.
    verticalLayout_3 = new QVBoxLayout(frameTypeCommande);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    verticalLayout_2->addWidget(frameTypeCommande);
    scrollArea->setWidget(scrollAreaWidgetContents);
    gridLayout_17->addWidget(scrollArea, 2, 0, 1, 3);
    horizontalLayout_10->addWidget(widget_15);
    gridLayout_5->addWidget(frame_3, 0, 0);
    toolBox->addTab(tabWidgetPage2, makeIcon(QStringLiteral(":/Icon/icon/av1.png")), QString());

    // Both go into row 2, so the action column has the same height as the tabs and starts level
    // with them.
    gridLayout_8->addWidget(toolBox, 2, 0);
    gridLayout_8->addWidget(widget1, 2, 1);
    horizontalLayout_3->addWidget(mainwidget);

    // Keyboard order
    const QList<QWidget*> chain = {
        butPatient,         butCollaborateur,   comboAge,          comboSexe,
        butDeleteContext,   butAddContext,      ContextBut_visage, contexteBut_sourire,
        contexteBut_ecart1, contexteBut_ecart2, ButqualtieA,       ButqualtieB,
        ButqualtieC,        butTransMoins,      butTransText,      butTransPlus,
        cbTranslu,          noteCommande,       butSaveFiche,      butVal};
    // setTabOrder works on pairs and places the second widget right after the first, so the list
    // has to be walked from front to back. The 20 widgets give 19 calls; the loop starts at 1
    // because each step looks back at its predecessor.
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);

    // Comes after the last widget has been created, since it writes to nearly all of them through
    // their pointers, and a pointer not yet set would be used as it is.
    retranslateUi(fiche);

    toolBox->setCurrentIndex(0);
    // Index 1 is the shade-difference page, not the empty page at 0.
    swColorTools->setCurrentIndex(1);

    // Connects slots named on_<object name>_<signal> to the children found under that name. It has
    // to come last: children created later would be missed, and slots connected earlier would
    // already react to the starting values set above.
    QMetaObject::connectSlotsByName(fiche);
}

// Can be run again after a change of language, as it only writes to existing widgets. It also
// empties the labels and buttons that show the record and refills the gender list, so the record's
// values have to be loaded again afterwards.
void Ui_fiche::retranslateUi(QWidget* fiche)
{
    // Looks texts up in the context "fiche", which is also the one that tr() uses inside a class
    // of that name, so both draw on the same translations.
    auto tr = [](const char* text) { return QCoreApplication::translate("fiche", text); };
    fiche->setWindowTitle(tr("Form"));
    label_4->setText(tr("N° Cas"));
    labNumFiche->setToolTip(tr("Numéro de cas"));
    labNumFiche->setText(QString());
    label_7->setText(tr("Date / Heure"));
    labDate->setToolTip(tr("Date création"));
    labDate->setText(QString());
    labelPatient->setText(tr("Patient"));
    butPatient->setText(QString());
    labelLabo->setText(tr("Laboratoire"));
    butCollaborateur->setText(QString());
    labelAge->setText(tr("Age"));
    labelSexe->setText(tr("Genre"));
    // Clearing first prevents a second run from doubling the entries. Their order is part of the
    // stored data, because buildFiche selects by the record's number: blank, then female, then
    // male. New entries may only go at the end.
    comboSexe->clear();
    comboSexe->insertItems(0, {QString(), tr("Feminin"), tr("Masculin")});
    labNumBonCommande->setText(tr("N° Bon commande"));
    numBonCommande->setText(QString());
    labelDateLivrTitre->setText(tr("Date livraison"));
    labelDatelivraison->setText(QString());
    tbShowShadeComment->setText(QString());
    butSaveFiche->setToolTip(tr("Exporter fiche"));
    butSaveFiche->setText(QString());
    butVal->setToolTip(tr("Valider"));
    butVal->setText(QString());
    labelLogo->setText(QString());
    toolBox->setAccessibleName(tr("teinteWidget"));
    butContour->setToolTip(tr("Retouche contour"));
    butContour->setText(QStringLiteral("..."));
    butTranslu->setToolTip(tr("Translucidité"));
    butTranslu->setText(QString());
    butAnalyseBlWh->setToolTip(tr("Luminosité / Contraste"));
    butAnalyseBlWh->setText(QStringLiteral("..."));
    butMeasuring->setToolTip(tr("Mesure"));
    butMeasuring->setText(QStringLiteral("..."));
    butEcartsTeinte->setToolTip(tr("Ajustement couleur"));
    butEcartsTeinte->setText(QStringLiteral("..."));
    tbDummy->setText(QStringLiteral("..."));
    butImage->setToolTip(tr("Image dent"));
    butImage->setText(QString());
    but1zone->setToolTip(tr("1 zone"));
    but1zone->setText(QString());
    but3zones->setToolTip(tr("3 zones"));
    but3zones->setText(QString());
    but9zones->setToolTip(tr("9 zones"));
    but9zones->setText(QString());
    butMultizone->setToolTip(tr("Multizones"));
    butMultizone->setText(QString());
    tbSelectTeintier->setToolTip(tr("Teintier"));
    tbSelectTeintier->setText(QString());
    // Empty until the dial's value is written here.
    labAvgMultizone->setText(QString());
    gbTeintier->setTitle(QString());
    labMultiZoneShadeClicked->setText(QString());
    labelEchelle->setText(QString());
    label_3->setText(QString());
    rbToolLab->setText(tr("Lab"));
    rbToolLch->setText(tr("Lch"));
    labToolShade->setText(QString());
    labToolDeltaE->setText(QString());
    // The letters begin as L, a and b to agree with rbToolLab, which setupUi checks; when the Lch
    // notation is chosen, the second and third letters have to be changed by other code.
    labCIELL->setText(tr("L"));
    labL->setText(tr("L"));
    labCIEAC->setText(tr("a"));
    labAC->setText(tr("a"));
    labCIEBH->setText(tr("b"));
    labBH->setText(tr("b"));
    // These labels show measured values or drawn scales, or just a picture in the case of label_5
    // and label_6, so there is no text to translate.
    for (QLabel* l :
         {qlCIELLValue, qlCIEACValue, qlCIEBHValue, labEcartTeinteLMin, labEcartTeinteLMax,
          labEcartTeinteAMin, labEcartTeinteAMax, labEcartTeinteBMin, labEcartTeinteBMax,
          labLSlider, labASlider, labBSlider, labDeltaESlider, label_5, label_6})
        l->setText(QString());
    tbEcartTeinteInfo->setText(QString());
    label_2->setText(tr("Luminosité"));
    label_9->setText(tr("Contraste"));
    qlDistanceLabel->setText(tr("Distance (mm)"));
    widReferenceToothSelect->setToolTip(tr("Veuillez sélectionner la dent de référence"));
    labelZonage_2->setText(tr("Photos patient"));
    butDeleteContext->setToolTip(tr("Supprimer photos patient"));
    butDeleteContext->setText(QString());
    butAddContext->setToolTip(tr("Import photos patient"));
    butAddContext->setText(QString());
    ContextBut_visage->setText(tr("Visage"));
    contexteBut_sourire->setText(tr("Sourire"));
    contexteBut_ecart1->setText(tr("Écarteur 1"));
    contexteBut_ecart2->setText(tr("Écarteur 2"));
    pbContextQuota->setFormat(QString());
    // The tab is found through its page and not by a fixed number, so the title stays with the
    // right page if tabs are inserted or moved.
    toolBox->setTabText(toolBox->indexOf(tabWidgetPage1), tr("Analyse"));
    labelCommande->setText(QString());
    labcommandeTeinte->setText(tr("Stratification"));
    ButqualtieA->setText(tr("Faible"));
    ButqualtieB->setText(tr("Standard"));
    ButqualtieC->setText(tr("Forte"));
    labcommandeTrans->setText(tr("Translucidité"));
    butTransMoins->setText(QString());
    // The neutral step, shown until the record's own value replaces it.
    butTransText->setText(tr("+0"));
    butTransPlus->setText(QString());
    cbTranslu->setText(QString());
    labcommandeTrans_2->setText(tr("Observations"));
    widProductionToothSelect->setToolTip(
        tr("Veuillez sélectionner la ou les dent(s) de production"));
    rbAdjointe->setText(tr("Adjointe"));
    rbConjointe->setText(tr("Conjointe"));
    toolBox->setTabText(toolBox->indexOf(tabWidgetPage2), tr("Production"));
}
