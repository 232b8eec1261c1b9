/*
 * Builds the whole widget tree of the settings dialog in code. Small helpers create named widgets,
 * and setupUi() uses them to fill six tabs, storing each widget the dialog needs in a member.
 * Texts are kept apart in retranslateUi(), which setupUi() calls once the tree is complete. Object
 * names matter as much as the pointers, because style sheet selectors and the automatic slot
 * connections look widgets up by name.
 */
#include "parametresdialog_form.h"

#include <textedit.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Width of the label column of the order preferences, shared by the panel of automatic
// handling so that its buttons line up with the rows above.
const int kLabelColumn = 300;

// Uses the dialog's class name as context, so these texts share their translations with the tr()
// calls of ParametresDialog. The French text is the lookup key: rewording it loses its translation
// until the catalogue follows, and the French text is then shown as it is.
QString tr(const char* text)
{
    return QCoreApplication::translate("ParametresDialog", text);
}

// The parent owns the new widget, so nothing here is deleted by hand. The name must match the one
// used by a style sheet or an on_<name>_<signal> slot, or that rule or connection silently stops
// applying.
template <typename W>
W* make(QWidget* parent, const char* name)
{
    W* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QFrame* line(QWidget* parent, QFrame::Shape shape = QFrame::HLine)
{
    QFrame* f = new QFrame(parent);
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

// The pixmap is stretched to fill the label, whose sides are capped at max pixels, so a large
// image shrinks to 50 or 60 as the caller asks. Proportions are not preserved, which suits square
// icons.
QLabel* picture(QWidget* parent, const char* name, const char* icon, int max)
{
    QLabel* l = make<QLabel>(parent, name);
    l->setPixmap(QPixmap(QLatin1String(icon)));
    l->setScaledContents(true);
    l->setMaximumSize(max, max);
    return l;
}

QCommandLinkButton* commandLink(QWidget* parent, const char* name, const char* icon = nullptr)
{
    QCommandLinkButton* b = make<QCommandLinkButton>(parent, name);
    // Without an icon argument the button keeps the arrow a command link gets from the style.
    if (icon)
        b->setIcon(QIcon(QLatin1String(icon)));
    return b;
}

QToolButton* infoButton(QWidget* parent, const char* name)
{
    QToolButton* b = make<QToolButton>(parent, name);
    b->setIcon(QIcon(QStringLiteral(":/Icon/icon/infoMini.png")));
    // Drawn flat until the mouse is over it.
    b->setAutoRaise(true);
    return b;
}

// One row of exclusive radio buttons: its own container, the buttons 15 x 15 without text,
// short lines between them. A null entry leaves a gap of the width of one button and line.
QWidget* radioRow(QWidget* parent, std::initializer_list<QRadioButton**> buttons,
                  std::initializer_list<const char*> names)
{
    // Radio buttons exclude each other when they share a parent. One container per row therefore
    // keeps a choice in one row from clearing the choice in another.
    QWidget* row = new QWidget(parent);
    QHBoxLayout* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto name = names.begin();
    bool first = true;
    // Each slot is the address of a form member, which receives the new button. The names are read
    // in step with the buttons and without a check, so the list of names must be at least as long.
    for (QRadioButton** slot : buttons) {
        if (!first) {
            QFrame* l = line(row);
            l->setStyleSheet(QStringLiteral("color: rgb(85,85,85);"));
            l->setMinimumWidth(60);
            // The lines take all the spare width while the buttons stay at 15 pixels, which pins
            // the first and last button to the ends of the row. Three buttons need at least 3 x 15
            // + 2 x 60 = 165 pixels, two need 90.
            h->addWidget(l, 1);
        }
        first = false;
        QRadioButton* b = make<QRadioButton>(row, *name++);
        b->setFixedSize(15, 15);
        h->addWidget(b);
        *slot = b;
    }
    return row;
}

} // namespace

// Must run once, before any member of the form is used. The order inside matters: widgets first,
// then the tab order, the texts, and finally the connections by name, since each of these steps
// needs the widgets to exist.
void Ui_ParametresDialog::setupUi(QDialog* dialog)
{
    // A name given by the caller is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("ParametresDialog"));
    dialog->setFixedSize(800, 700);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/parametres.png")));
    // These rules reach every descendant of the dialog. A widget needing other colours overrides
    // them with its own style sheet, as the white panels of the preferences do to get black text.
    dialog->setStyleSheet(QStringLiteral(
        "QDialog { background-color: rgb(93,93,93); }\n"
        "QPushButton, QLabel, QGroupBox, QCheckBox { color: white; }\n"
        "QLineEdit, QTextEdit, QComboBox { color: black; background-color: white; }\n"
        "QPushButton { border: none; }\n"
        "QPushButton:hover { border: 1px solid white; }\n"
        "QMenu { background-color: rgb(93,93,93); color: white; border: 1px outset black; }\n"
        "QMenu::item:selected { background-color: rgb(100,100,100); }\n"
        "QMenu::item:disabled { color: lightgrey; }"));

    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    parametreWidget = make<QTabWidget>(dialog, "parametreWidget");
    parametreWidget->setIconSize(QSize(25, 25));
    // With no scroll buttons the tabs have to fit in the width of the dialog, which is worth
    // checking when a title gets longer or a tab is added.
    parametreWidget->setUsesScrollButtons(false);
    parametreWidget->setStyleSheet(QStringLiteral(
        "QTabWidget { border-top: 2px solid grey; border-left: 2px solid grey; font: bold 14px "
        "\"Gotham\"; }\n"
        "QTabWidget::pane { border: 1px solid grey; }\n"
        "QTabWidget::tab-bar { alignment: center; }\n"
        "QTabBar::tab:selected { border: 1px solid grey; border-bottom: none; background: "
        "rgb(93,93,93); color: white; }\n"
        "QTabBar::tab:!selected { margin-top: 2px; background: rgb(48,48,48); color: white; }\n"
        "QComboBox QAbstractItemView { background: white; }"));
    // Spans the three columns, while the last row uses them separately for spacer, button and
    // spacer.
    gridLayout->addWidget(parametreWidget, 1, 0, 1, 3);
    butValider = make<QCommandLinkButton>(dialog, "butValider");
    // Pressing Enter in a line edit of the dialog triggers this button.
    butValider->setDefault(true);
    butValider->setStyleSheet(QStringLiteral("font: 14pt \"FIFA Welcome\";"));
    // This spacer and its twin in column 2 expand equally and keep the button centred.
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 3,
                        0);
    gridLayout->addWidget(butValider, 3, 1);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 3,
                        2);

    // ---- Utilisateur
    tabUtilisateur = make<QWidget>(parametreWidget, "tabUtilisateur");
    {
        QVBoxLayout* v = new QVBoxLayout(tabUtilisateur);
        // Created without a parent; addLayout() below hands it to the tab's layout. The widgets
        // placed in it already belong to the tab.
        QGridLayout* g = new QGridLayout;
        label_10 = picture(tabUtilisateur, "label_10", ":/Icon/icon/user_params.png", 50);
        g->addWidget(label_10, 0, 0, 3, 1);
        label_2 = make<QLabel>(tabUtilisateur, "label_2");
        combotitre = make<QComboBox>(tabUtilisateur, "combotitre");
        // refresh() selects an entry by its exact text, so changing one here leaves users stored
        // with the old title without a match. The entries are not translated and stay the same in
        // any language.
        combotitre->addItems({"Dr.", "Pr.", "Mr.", "Mrs.", "Ms."});
        g->addWidget(label_2, 0, 1);
        g->addWidget(combotitre, 0, 2);
        userlabnom = make<QLabel>(tabUtilisateur, "userlabnom");
        usereditnom = make<QLineEdit>(tabUtilisateur, "usereditnom");
        // The limit also applies to text set by the program: a longer name loaded by refresh() is
        // cut to 50 characters in the field.
        usereditnom->setMaxLength(50);
        g->addWidget(userlabnom, 1, 1);
        g->addWidget(usereditnom, 1, 2);
        userlabprenom = make<QLabel>(tabUtilisateur, "userlabprenom");
        usereditprenom = make<QLineEdit>(tabUtilisateur, "usereditprenom");
        usereditprenom->setMaxLength(50);
        g->addWidget(userlabprenom, 2, 1);
        g->addWidget(usereditprenom, 2, 2);
        v->addLayout(g);

        // Wraps the whole mail section in one widget, so that initialize() can hide it with a
        // single call. Its margins are zero to keep it in line with the fields above.
        widUserMailAddress = make<QWidget>(tabUtilisateur, "widUserMailAddress");
        QGridLayout* m = new QGridLayout(widUserMailAddress);
        m->setContentsMargins(0, 0, 0, 0);
        label_9 = picture(widUserMailAddress, "label_9", ":/Icon/icon/mail_params.png", 50);
        m->addWidget(label_9, 0, 0, 4, 1);
        qlInfosMail = make<QLabel>(widUserMailAddress, "qlInfosMail");
        qlInfosMail->setWordWrap(true);
        m->addWidget(qlInfosMail, 0, 1, 1, 3);
        label_5 = make<QLabel>(widUserMailAddress, "label_5");
        tbInfoUserMail = infoButton(widUserMailAddress, "tbInfoUserMail");
        leMail = make<QLineEdit>(widUserMailAddress, "leMail");
        leMail->setMaxLength(45);
        m->addWidget(label_5, 1, 1);
        m->addWidget(tbInfoUserMail, 1, 2);
        m->addWidget(leMail, 1, 3);
        label_8 = make<QLabel>(widUserMailAddress, "label_8");
        leMailMdp = make<QLineEdit>(widUserMailAddress, "leMailMdp");
        leMailMdp->setMaxLength(50);
        // Typed characters are masked. initialize() leaves this field empty and uses only its
        // placeholder to tell that a password is kept.
        leMailMdp->setEchoMode(QLineEdit::Password);
        m->addWidget(label_8, 2, 1);
        m->addWidget(leMailMdp, 2, 3);
        // Server and connection type have their own container because they fold as a unit:
        // initialize() hides it at each display and puts the plus icon back on butmail.
        widgetMail = make<QWidget>(widUserMailAddress, "widgetMail");
        QGridLayout* s = new QGridLayout(widgetMail);
        s->setContentsMargins(0, 0, 0, 0);
        label_6 = make<QLabel>(widgetMail, "label_6");
        tbUserMailServer = infoButton(widgetMail, "tbUserMailServer");
        leServMail = make<QLineEdit>(widgetMail, "leServMail");
        leServMail->setMaxLength(45);
        label_7 = make<QLabel>(widgetMail, "label_7");
        comboMail = make<QComboBox>(widgetMail, "comboMail");
        // Two empty entries reserve the indexes that retranslateUi() fills, since setting the text
        // of an entry that does not exist has no effect. Index 1 stands for a mailType of 1.
        comboMail->addItems({QString(), QString()});
        s->addWidget(label_6, 0, 0);
        s->addWidget(tbUserMailServer, 0, 1);
        s->addWidget(leServMail, 0, 2);
        s->addWidget(label_7, 1, 0);
        s->addWidget(comboMail, 1, 2);
        m->addWidget(widgetMail, 3, 1, 1, 3);
        QHBoxLayout* b = new QHBoxLayout;
        butmail = make<QPushButton>(widUserMailAddress, "butmail");
        butmail->setFlat(true);
        butmail->setStyleSheet(QStringLiteral("border: none;"));
        butmail->setIcon(QIcon(QStringLiteral(":/Icon/icon/plus.png")));
        butSupprMail = commandLink(widUserMailAddress, "butSupprMail", ":/Icon/icon/annuler.png");
        butTestMail = commandLink(widUserMailAddress, "butTestMail");
        b->addWidget(butmail);
        // Keeps the fold button on the left and pushes the other two to the right.
        b->addStretch(1);
        b->addWidget(butSupprMail);
        b->addWidget(butTestMail);
        m->addLayout(b, 4, 0, 1, 4);
        v->addWidget(widUserMailAddress);
        // Takes the free height, which puts the account deletion at the bottom, apart from the
        // ordinary fields.
        v->addStretch(1);
        v->addWidget(line(tabUtilisateur));
        clbDeleteAccount =
            commandLink(tabUtilisateur, "clbDeleteAccount", ":/Icon/icon/db_delete.png");
        v->addWidget(clbDeleteAccount);
    }
    // The title stays empty until retranslateUi() finds the page with indexOf() and names it; the
    // other tabs work the same way.
    parametreWidget->addTab(tabUtilisateur, QIcon(QStringLiteral(":/Icon/icon/user2.png")),
                            QString());

    // ---- Société
    tabSociete = make<QWidget>(parametreWidget, "tabSociete");
    {
        QGridLayout* g = new QGridLayout(tabSociete);
        // Next free row of the grid, advanced by the two lambdas below. It runs from 0 for the
        // company name label to 13 for the address button, and the final spacer gets row 14.
        int r = 0;
        // Takes the member by reference so that the new label is stored in the form. It spans two
        // of the three columns, as does the mail label below, which leaves the third for its help
        // button.
        const auto labelRow = [&](QLabel*& l, const char* name) {
            l = make<QLabel>(tabSociete, name);
            g->addWidget(l, r++, 0, 1, 2);
        };
        // Places a widget that already exists, across all three columns.
        const auto fieldRow = [&](QWidget* w) { g->addWidget(w, r++, 0, 1, 3); };
        labelRow(suplabnom, "suplabnom");
        supeditnom = make<QLineEdit>(tabSociete, "supeditnom");
        supeditnom->setMaxLength(50);
        fieldRow(supeditnom);
        labelRow(suplabcomplementnom, "suplabcomplementnom");
        supeditecompl = make<QLineEdit>(tabSociete, "supeditecompl");
        supeditecompl->setMaxLength(100);
        fieldRow(supeditecompl);
        // Despite its name, this label heads the description field and shows "Description".
        labelRow(suplabville, "suplabville");
        description = make<textEdit>(tabSociete, "description");
        // Formatting in pasted text is dropped, in keeping with initialize(), which fills the
        // field as plain text.
        description->setAcceptRichText(false);
        description->setMaximumHeight(50);
        fieldRow(description);
        labelRow(label_11, "label_11");
        cbHttps = make<QComboBox>(tabSociete, "cbHttps");
        // initialize() selects one of these entries by its exact text and strips the same prefixes
        // from the address, so both places must change together.
        cbHttps->addItems({"http://", "https://"});
        cbHttps->setCurrentIndex(0);
        cbHttps->setMaximumWidth(120);
        supEditPageWeb = make<QLineEdit>(tabSociete, "supEditPageWeb");
        // The row is advanced only by the next call, so the combo and the address field share row
        // 7.
        g->addWidget(cbHttps, r, 0);
        g->addWidget(supEditPageWeb, r++, 1, 1, 2);
        label_23 = make<QLabel>(tabSociete, "label_23");
        tbSocieteMailInfo = infoButton(tabSociete, "tbSocieteMailInfo");
        // Same arrangement in row 8: the label leaves the row number alone and the help button
        // moves it on.
        g->addWidget(label_23, r, 0, 1, 2);
        g->addWidget(tbSocieteMailInfo, r++, 2);
        leMailAddress = make<QLineEdit>(tabSociete, "leMailAddress");
        fieldRow(leMailAddress);
        labelRow(suplabtel, "suplabtel");
        supedittel = make<QLineEdit>(tabSociete, "supedittel");
        supedittel->setMaxLength(45);
        fieldRow(supedittel);
        labelRow(label, "label");
        butAdresse = commandLink(tabSociete, "butAdresse", ":/Icon/icon/adresse.png");
        fieldRow(butAdresse);
        // Absorbs the remaining height, so the rows above stay packed at the top.
        g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), r, 0);
    }
    parametreWidget->addTab(tabSociete, QIcon(QStringLiteral(":/Icon/icon/societe.png")),
                            QString());

    // ---- Administration
    tab_2 = make<QWidget>(parametreWidget, "tab_2");
    {
        QVBoxLayout* v = new QVBoxLayout(tab_2);
        suplabLogin = make<QLabel>(tab_2, "suplabLogin");
        // Starts editable; initialize() makes it read-only once the company has a cloud id.
        supeditlogin = make<QLineEdit>(tab_2, "supeditlogin");
        v->addWidget(suplabLogin);
        v->addWidget(supeditlogin);
        v->addWidget(line(tab_2));
        QHBoxLayout* h = new QHBoxLayout;
        suplabidcloud = make<QLabel>(tab_2, "suplabidcloud");
        // A label and not a field: the id is displayed by initialize() and cannot be edited.
        supidcloudvalue = make<QLabel>(tab_2, "supidcloudvalue");
        h->addWidget(suplabidcloud);
        h->addWidget(supidcloudvalue, 1);
        v->addLayout(h);
        v->addStretch(1);
    }
    parametreWidget->addTab(tab_2, QIcon(QStringLiteral(":/Icon/icon/superuser.png")), QString());

    // ---- Appareil
    tabApp = make<QWidget>(parametreWidget, "tabApp");
    {
        QVBoxLayout* v = new QVBoxLayout(tabApp);
        supbutmemoireAppareil =
            commandLink(tabApp, "supbutmemoireAppareil", ":/Icon/icon/icon-hw-memory.png");
        supbutmemoireAppareil->setIconSize(QSize(60, 60));
        // The fixed height leaves room for the 60-pixel icon and for the description under the
        // title.
        supbutmemoireAppareil->setFixedHeight(100);
        butteintier = commandLink(tabApp, "butteintier", ":/Icon/icon/teintier.png");
        butteintier->setIconSize(QSize(60, 60));
        butteintier->setFixedHeight(100);
        // Gets no text from retranslateUi(). It stays empty until fillFirmwareLine() has read a
        // version and received the expected answer from the device.
        labelVersionEmbarque = make<QLabel>(tabApp, "labelVersionEmbarque");
        labelVersionEmbarque->setTextFormat(Qt::PlainText); // the device's own text
        v->addWidget(supbutmemoireAppareil);
        v->addWidget(butteintier);
        v->addStretch(1);
        v->addWidget(labelVersionEmbarque);
    }
    parametreWidget->addTab(tabApp, QIcon(QStringLiteral(":/Icon/icon/icon-hw-alone.png")),
                            QString());

    // ---- Sauvegarde
    tab = make<QWidget>(parametreWidget, "tab");
    {
        QVBoxLayout* v = new QVBoxLayout(tab);
        QHBoxLayout* records = new QHBoxLayout;
        label_13 = picture(tab, "label_13", ":/Icon/icon/fiche_sav_params.png", 60);
        records->addWidget(label_13);
        QVBoxLayout* rb = new QVBoxLayout;
        // initialize() enables this button only when there are at least two users.
        supbutsave = commandLink(tab, "supbutsave");
        supbutsave->setMinimumHeight(75);
        user_but_save_fiche = commandLink(tab, "user_but_save_fiche");
        user_but_save_fiche->setMinimumHeight(75);
        user_but_restaure_fiche = commandLink(tab, "user_but_restaure_fiche");
        rb->addWidget(supbutsave);
        rb->addWidget(user_but_save_fiche);
        rb->addWidget(user_but_restaure_fiche);
        records->addLayout(rb, 1);
        v->addLayout(records);
        v->addWidget(line(tab));
        QHBoxLayout* contacts = new QHBoxLayout;
        label_14 = picture(tab, "label_14", ":/Icon/icon/contact_sav_params.png", 60);
        contacts->addWidget(label_14);
        QVBoxLayout* cb = new QVBoxLayout;
        pbSaveContacts = commandLink(tab, "pbSaveContacts");
        // Both contact buttons start disabled. initialize() enables them when the company has a
        // cloud id and a login starting with "0".
        pbSaveContacts->setEnabled(false);
        pbRestoreContacts = commandLink(tab, "pbRestoreContacts");
        pbRestoreContacts->setMinimumHeight(75);
        pbRestoreContacts->setEnabled(false);
        cb->addWidget(pbSaveContacts);
        cb->addWidget(pbRestoreContacts);
        contacts->addLayout(cb, 1);
        v->addLayout(contacts);
        v->addWidget(line(tab));
        QHBoxLayout* archive = new QHBoxLayout;
        labBasePath = make<QLabel>(tab, "labBasePath");
        // An archive path can be longer than the row, so it is allowed to wrap.
        labBasePath->setWordWrap(true);
        // A folder name containing markup characters is then shown literally instead of being read
        // as rich text.
        labBasePath->setTextFormat(Qt::PlainText);
        pbChangeDirPath = make<QPushButton>(tab, "pbChangeDirPath");
        pbChangeDirPath->setMinimumHeight(25);
        archive->addWidget(labBasePath, 1);
        archive->addWidget(pbChangeDirPath);
        v->addLayout(archive);
        v->addStretch(1);
    }
    parametreWidget->addTab(tab, QIcon(QStringLiteral(":/Icon/icon/sauver.png")), QString());

    // ---- Préférences
    tabPreferences = make<QWidget>(parametreWidget, "tabPreferences");
    {
        QVBoxLayout* v = new QVBoxLayout(tabPreferences);
        qlGlobalPreferences = make<QLabel>(tabPreferences, "qlGlobalPreferences");
        v->addWidget(qlGlobalPreferences);
        qwToothChart = make<QWidget>(tabPreferences, "qwToothChart");
        // Asks Qt to paint the background from the style sheet on this bare QWidget.
        qwToothChart->setAttribute(Qt::WA_StyledBackground, true);
        // The id selector keeps the white background to this panel alone, while the second rule
        // turns the labels and radio buttons inside it black, against the dialog's white text.
        qwToothChart->setStyleSheet(
            QStringLiteral("QWidget#qwToothChart { background-color: white; } "
                           "QLabel, QRadioButton { color: black; }"));
        {
            QGridLayout* g = new QGridLayout(qwToothChart);
            qlTeethChart = make<QLabel>(qwToothChart, "qlTeethChart");
            // The chart pair and the unit pair each get a container. With a common parent the four
            // buttons would form one exclusive group, and picking inches would clear the tooth
            // chart choice.
            QWidget* chart = new QWidget(qwToothChart);
            QHBoxLayout* ch = new QHBoxLayout(chart);
            ch->setContentsMargins(0, 0, 0, 0);
            qrbTeethChartClassic = make<QRadioButton>(chart, "qrbTeethChartClassic");
            qrbTeethChartUS = make<QRadioButton>(chart, "qrbTeethChartUS");
            // Gives the pair a choice from the start; an exclusive group then cannot be emptied by
            // clicking.
            qrbTeethChartClassic->setChecked(true);
            ch->addWidget(qrbTeethChartClassic);
            ch->addWidget(qrbTeethChartUS);
            g->addWidget(qlTeethChart, 0, 0);
            g->addWidget(chart, 0, 1);
            qlMeasureUnit = make<QLabel>(qwToothChart, "qlMeasureUnit");
            QWidget* unit = new QWidget(qwToothChart);
            QHBoxLayout* uh = new QHBoxLayout(unit);
            uh->setContentsMargins(0, 0, 0, 0);
            qrbUnitMilimeter = make<QRadioButton>(unit, "qrbUnitMilimeter");
            qrbUnitInch = make<QRadioButton>(unit, "qrbUnitInch");
            // Same rule for the unit: millimetres are selected until something else is chosen or
            // applied.
            qrbUnitMilimeter->setChecked(true);
            uh->addWidget(qrbUnitMilimeter);
            uh->addWidget(qrbUnitInch);
            g->addWidget(qlMeasureUnit, 1, 0);
            g->addWidget(unit, 1, 1);
        }
        v->addWidget(qwToothChart);

        // Holds the order heading and its group box, so that initialize() can hide both together
        // for a login starting with "0".
        qwProsthesistParameters = make<QWidget>(tabPreferences, "qwProsthesistParameters");
        QVBoxLayout* pv = new QVBoxLayout(qwProsthesistParameters);
        pv->setContentsMargins(0, 0, 0, 0);
        qlBonCommande = make<QLabel>(qwProsthesistParameters, "qlBonCommande");
        pv->addWidget(qlBonCommande);
        gbProsthesistPreferences2 =
            make<QGroupBox>(qwProsthesistParameters, "gbProsthesistPreferences2");
        // The rules are bound to the group box by its id, so they leave other frames alone. Frame
        // shape 4 is QFrame::HLine, the shape line() uses by default, which gives the separators
        // their dark grey.
        gbProsthesistPreferences2->setStyleSheet(
            QStringLiteral("QGroupBox#gbProsthesistPreferences2 { background-color: white; }\n"
                           "QGroupBox#gbProsthesistPreferences2 QLabel { color: black; }\n"
                           "QGroupBox#gbProsthesistPreferences2 QFrame[frameShape=\"4\"] { color: "
                           "rgb(85,85,85); }"));
        QGridLayout* g = new QGridLayout(gbProsthesistPreferences2);
        g->setColumnMinimumWidth(0, kLabelColumn);
        // Three headings of equal stretch, aligned left, centre and right, stand above the first,
        // middle and last button of the rows below.
        QWidget* heads = new QWidget(gbProsthesistPreferences2);
        QHBoxLayout* hh = new QHBoxLayout(heads);
        hh->setContentsMargins(0, 0, 0, 0);
        qlUseless = make<QLabel>(heads, "qlUseless");
        qlUseless->setStyleSheet(QStringLiteral("color: darkred;"));
        qlUseless->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        qlRecommended = make<QLabel>(heads, "qlRecommended");
        qlRecommended->setStyleSheet(QStringLiteral("color: green;"));
        qlRecommended->setAlignment(Qt::AlignCenter);
        qlNeeded = make<QLabel>(heads, "qlNeeded");
        qlNeeded->setStyleSheet(QStringLiteral("color: rgb(112,173,211);"));
        qlNeeded->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        hh->addWidget(qlUseless, 1);
        hh->addWidget(qlRecommended, 1);
        hh->addWidget(qlNeeded, 1);
        g->addWidget(heads, 0, 1);
        // Adds one preference: the label, stored through the reference, goes in column 0 and the
        // row of buttons in column 1. The row number is given by the caller, and row 0 holds the
        // headings.
        const auto row = [&](int r, QLabel*& l, const char* name, QWidget* buttons) {
            l = make<QLabel>(gbProsthesistPreferences2, name);
            g->addWidget(l, r, 0);
            g->addWidget(buttons, r, 1);
        };
        QWidget* p = gbProsthesistPreferences2;
        // The member order fixes the meaning: left is useless, middle recommended, right needed.
        // No button is checked in these rows, so their state has to come from the preferences
        // applied to the tab.
        row(1, qlAge, "qlAge",
            radioRow(p, {&rbUselessAge, &rbRecommendedAge, &rbNeededAge},
                     {"rbUselessAge", "rbRecommendedAge", "rbNeededAge"}));
        row(2, qlGenre, "qlGenre",
            radioRow(p, {&rbUselessGenre, &rbRecommendedGenre, &rbNeededGenre},
                     {"rbUselessGenre", "rbRecommendedGenre", "rbNeededGenre"}));
        row(3, qlPictures, "qlPictures",
            radioRow(p, {&rbUselessPictures, &rbRecommendedPictures, &rbNeededPictures},
                     {"rbUselessPictures", "rbRecommendedPictures", "rbNeededPictures"}));
        // With only two buttons, they sit at the two ends, under "Inutile" and "Obligatoire", and
        // nothing stands under "Conseillé".
        row(4, qlCommandQY, "qlCommandQY",
            radioRow(p, {&rbCommandQYUseless, &rbCommandQYNeeded},
                     {"rbCommandQYUseless", "rbCommandQYNeeded"}));
        // The right-hand button is the one on_butValider_clicked() tests: when it is checked, the
        // company mail address may not be empty.
        row(5, qlMailAlert, "qlMailAlert",
            radioRow(p, {&rbMailAlertUseless, &rbMailAlertNeeded},
                     {"rbMailAlertUseless", "rbMailAlertNeeded"}));
        // The right-hand button also drives the panel below, since the dialog connects its toggled
        // signal to the panel's visibility.
        row(6, qlFicheAuto, "qlFicheAuto",
            radioRow(p, {&rbFicheAutoUseless, &rbFicheAutoNeeded},
                     {"rbFicheAutoUseless", "rbFicheAutoNeeded"}));
        // A separate container lets the three dependent options appear and disappear as one block.
        widOptionsFicheAuto = make<QWidget>(p, "widOptionsFicheAuto");
        {
            QGridLayout* o = new QGridLayout(widOptionsFicheAuto);
            // With zero margins and a span of both outer columns, the inner label column starts at
            // the same place as the outer one.
            o->setContentsMargins(0, 0, 0, 0);
            o->setColumnMinimumWidth(0, kLabelColumn);
            qlAutoAccept = make<QLabel>(widOptionsFicheAuto, "qlAutoAccept");
            o->addWidget(qlAutoAccept, 0, 0);
            o->addWidget(radioRow(widOptionsFicheAuto, {&rbAutoAcceptUseless, &rbAutoAcceptNeeded},
                                  {"rbAutoAcceptUseless", "rbAutoAcceptNeeded"}),
                         0, 1);
            qlFicheAutoName = make<QLabel>(widOptionsFicheAuto, "qlFicheAutoName");
            o->addWidget(qlFicheAutoName, 1, 0);
            o->addWidget(radioRow(widOptionsFicheAuto,
                                  {&rbFicheAutoNameUseless, &rbFicheAutoNameNeeded},
                                  {"rbFicheAutoNameUseless", "rbFicheAutoNameNeeded"}),
                         1, 1);
            qlFicheAutoFolder = make<QLabel>(widOptionsFicheAuto, "qlFicheAutoFolder");
            leFicheAutoFolder = make<QLineEdit>(widOptionsFicheAuto, "leFicheAutoFolder");
            o->addWidget(qlFicheAutoFolder, 2, 0);
            o->addWidget(leFicheAutoFolder, 2, 1);
        }
        g->addWidget(widOptionsFicheAuto, 7, 0, 1, 2);
        pbDefaultProsthesistPreferences = make<QPushButton>(p, "pbDefaultProsthesistPreferences");
        // The dialog's style sheet makes button text white, which could not be read on this white
        // group box.
        pbDefaultProsthesistPreferences->setStyleSheet(QStringLiteral("color: black;"));
        // Row 11 leaves rows 8 to 10 free between the options panel and this button.
        g->addWidget(pbDefaultProsthesistPreferences, 11, 1, Qt::AlignRight);
        pv->addWidget(gbProsthesistPreferences2);
        v->addWidget(qwProsthesistParameters);
        v->addStretch(1);
    }
    parametreWidget->addTab(tabPreferences, QIcon(QStringLiteral(":/Icon/icon/parametres.png")),
                            QString());

    // Each call places its second widget right after the first, so the pairs form a chain in which
    // the end of one is the start of the next. To insert a widget, link it to both neighbours. The
    // chain runs across tabs; fields on a hidden page are skipped when the focus moves.
    QWidget::setTabOrder(combotitre, usereditnom);
    QWidget::setTabOrder(usereditnom, usereditprenom);
    QWidget::setTabOrder(usereditprenom, leMail);
    QWidget::setTabOrder(leMail, leMailMdp);
    QWidget::setTabOrder(leMailMdp, butmail);
    QWidget::setTabOrder(butmail, butSupprMail);
    QWidget::setTabOrder(butSupprMail, butTestMail);
    QWidget::setTabOrder(butTestMail, clbDeleteAccount);
    QWidget::setTabOrder(clbDeleteAccount, supeditnom);
    QWidget::setTabOrder(supeditnom, supeditecompl);
    QWidget::setTabOrder(supeditecompl, description);
    QWidget::setTabOrder(description, supEditPageWeb);
    QWidget::setTabOrder(supEditPageWeb, supedittel);
    QWidget::setTabOrder(supedittel, butAdresse);
    QWidget::setTabOrder(butAdresse, supbutmemoireAppareil);
    QWidget::setTabOrder(supbutmemoireAppareil, butteintier);
    QWidget::setTabOrder(butteintier, pbChangeDirPath);
    QWidget::setTabOrder(pbChangeDirPath, butValider);

    // Has to follow the creation of all widgets and the addTab() calls: it writes through the
    // member pointers and looks the pages up by indexOf().
    retranslateUi(dialog);
    parametreWidget->setCurrentIndex(0);
    // Connects signals of the named children to slots of the dialog called on_<object
    // name>_<signal>: the clicked signal of butValider reaches on_butValider_clicked(). Children
    // created after this call, or renamed without their slot, are not connected.
    QMetaObject::connectSlotsByName(dialog);
}

// Sets the visible texts without touching the structure. It also resets texts the dialog changes
// afterwards, among them the caption of butValider, the address button, the archive path and the
// capital in "Cloud", so calling it again on a filled dialog means setting those again.
void Ui_ParametresDialog::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(tr("Paramètres"));
    butValider->setText(tr("Valider"));
    // Looking the page up instead of using a fixed number keeps the titles right if the tabs are
    // reordered.
    parametreWidget->setTabText(parametreWidget->indexOf(tabUtilisateur), tr("Utilisateur"));
    parametreWidget->setTabText(parametreWidget->indexOf(tabSociete), tr("Société"));
    parametreWidget->setTabText(parametreWidget->indexOf(tab_2), tr("Administration"));
    parametreWidget->setTabText(parametreWidget->indexOf(tabApp), tr("Appareil"));
    parametreWidget->setTabText(parametreWidget->indexOf(tab), tr("Sauvegarde"));
    parametreWidget->setTabText(parametreWidget->indexOf(tabPreferences), tr("Préférences"));

    label_2->setText(tr("Titre"));
    userlabnom->setText(tr("Nom"));
    userlabprenom->setText(tr("Prénom"));
    qlInfosMail->setText(
        tr("Information : TOVIK préconise d'utiliser la solution de transfert Cloud pour un "
           "fonctionnement optimum. L'utilisation de la solution mail, dépendant fortement de "
           "votre type de messagerie et des paramètres associés, pourrait ne pas fonctionner."));
    label_5->setText(tr("Adresse Email :"));
    label_8->setText(tr("Mot de passe :"));
    label_6->setText(tr("Serveur Email :"));
    label_7->setText(tr("Type de connexion :"));
    // The entry texts follow the index that initialize() chooses: 0 for "Classique", 1 for
    // "Alternative".
    comboMail->setItemText(0, tr("Classique"));
    comboMail->setItemText(1, tr("Alternative"));
    butSupprMail->setText(tr("Supprimer"));
    butTestMail->setText(tr("Tester et enregistrer"));
    clbDeleteAccount->setText(tr("Supprimer mon compte et mes données"));

    suplabnom->setText(tr("Nom société"));
    suplabcomplementnom->setText(tr("Complément nom"));
    suplabville->setText(tr("Description"));
    label_11->setText(tr("Adresse page internet"));
    // The example has no scheme because that part is chosen in cbHttps.
    supEditPageWeb->setPlaceholderText(tr("www.exemple.fr"));
    label_23->setText(tr("Adresse mail"));
    suplabtel->setText(tr("Téléphone"));
    label->setText(tr("Adresse"));
    // Shown while the company has no place id; initialize() replaces it with street, postcode and
    // town when there is one.
    butAdresse->setText(tr("Renseigner une adresse"));

    suplabLogin->setText(tr("Chromalyne™ ID"));
    suplabidcloud->setText(tr("Identifiant société :"));

    supbutmemoireAppareil->setText(tr("Gestion mémoire appareil"));
    supbutmemoireAppareil->setDescription(
        tr("Permet de supprimer les prises de teintes présentes sur l'appareil."));
    butteintier->setText(tr("Changer teintier appareil"));
    butteintier->setDescription(
        tr("Permet de modifier le teintier sur l'appareil Chromalyne™. Seuls les teintiers "
           "présents sur le logiciel Chromalyne™ peuvent être importés sur l'appareil. "
           "Celui-ci doit être connecté en USB."));

    supbutsave->setText(tr("Sauvegarder toutes les fiches"));
    // The constructor turns "cloud" into "Cloud" in this description and in that of
    // user_but_save_fiche, after translation. The lower-case form here is still the key of the
    // translation.
    supbutsave->setDescription(
        tr("Permet de sauvegarder toutes les fiches locales de tous les utilisateurs du "
           "logiciel. Une fiche locale est une fiche qui n'a pas été envoyée sur le cloud."));
    user_but_save_fiche->setText(tr("Sauvegarder mes fiches"));
    user_but_save_fiche->setDescription(
        tr("Permet de sauvegarder toutes les fiches locales de l'utilisateur "
           "actuellement connecté. Une fiche locale est une fiche qui n'a pas été "
           "envoyée sur le cloud."));
    user_but_restaure_fiche->setText(tr("Restaurer mes fiches"));
    user_but_restaure_fiche->setDescription(
        tr("Permet de restaurer des fiches sur mon compte utilisateur à partir "
           "d'un fichier de sauvegarde."));
    pbSaveContacts->setText(tr("Sauvegarder mes contacts"));
    pbSaveContacts->setDescription(tr("Permet de sauvegarder la liste des laboratoires favoris"));
    pbRestoreContacts->setText(tr("Restaurer mes contacts"));
    // The condition in the last sentence matches the -2 result that restoreContacts() reports when
    // favourites already exist.
    pbRestoreContacts->setDescription(
        tr("Permet de restaurer la liste des laboratoires favoris depuis un fichier "
           "de sauvegarde.\nLa restauration n'est possible que s'il n'existe aucun "
           "contact dans la liste."));
    // A temporary text, not translated: setUpArchivePath() overwrites it while the dialog is being
    // constructed.
    labBasePath->setText(QStringLiteral("Base path"));
    pbChangeDirPath->setText(tr("Changer le répertoire d'archive"));

    qlGlobalPreferences->setText(tr("Préférences globales"));
    qlTeethChart->setText(tr("Numérotation dents"));
    qrbTeethChartClassic->setText(tr("FDI"));
    qrbTeethChartUS->setText(tr("Universel"));
    qlMeasureUnit->setText(tr("Unité de mesure"));
    qrbUnitMilimeter->setText(tr("Millimètre"));
    qrbUnitInch->setText(tr("Pouce"));
    qlBonCommande->setText(tr("Bon de commande"));
    // These three headings serve all the rows under them, so their wording must suit both the
    // patient details and the on-or-off options.
    qlUseless->setText(tr("Inutile"));
    qlRecommended->setText(tr("Conseillé"));
    qlNeeded->setText(tr("Obligatoire"));
    qlAge->setText(tr("Age patient"));
    qlGenre->setText(tr("Genre patient"));
    qlPictures->setText(tr("Photo patient"));
    qlCommandQY->setText(tr("Fiche production"));
    // The help text of the company mail field quotes this label word for word, together with
    // "Obligatoire"; a new wording has to be carried over there.
    qlMailAlert->setText(tr("Alerte mail envoi Cloud"));
    qlFicheAuto->setText(tr("Gestionnaire de fiches automatique"));
    qlAutoAccept->setText(tr("Acceptation automatique"));
    qlFicheAutoName->setText(tr("Nom patient"));
    qlFicheAutoFolder->setText(tr("Dossier export"));
    pbDefaultProsthesistPreferences->setText(tr("Configuration par defaut"));
}
