/*
 * Builds the widgets of two dialogs in code. Helpers in the unnamed namespace create named
 * widgets; maskedField() adds an input mask and a cursor correction, and passwordRow() builds on
 * it. Each setupUi() creates the widgets inside the dialog, stores them in the pointers of its
 * class, then calls retranslateUi() for the texts. Masks and validators here limit what can be
 * typed; the decision to accept a form belongs to the dialog classes. Object names matter, because
 * Ui_FirstOpen connects slots by them.
 */
#include "firstopen_form.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Looks texts up in the "FirstOpen" context, since the form classes are not QObjects and have no
// tr() of their own.
QString tr(const char* text)
{
    return QCoreApplication::translate("FirstOpen", text);
}

// Creates a widget owned by its parent and names it in one step. connectSlotsByName() goes by that
// name. W needs a constructor that can take the parent alone.
template <typename W>
W* make(QWidget* parent, const char* name)
{
    W* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QFont labelFont(bool bold = false)
{
    QFont f(QStringLiteral("Segoe UI"), 8);
    f.setBold(bold);
    return f;
}

QLabel* label(QWidget* parent, const char* name)
{
    QLabel* l = make<QLabel>(parent, name);
    l->setFont(labelFont());
    return l;
}

QPushButton* infoButton(QWidget* parent, const char* name)
{
    QPushButton* b = make<QPushButton>(parent, name);
    b->setIcon(QIcon(QStringLiteral(":/Icon/icon/info.png")));
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("border: none;"));
    b->setMaximumWidth(30);
    return b;
}

// N is a place that must hold a letter or digit, and the character after the semicolon is shown in
// places still free. Here that is a dash, the same as the fixed separators, so an empty login
// shows 16 dashes. This is why firstFreePosition() walks the mask instead of looking for the first
// dash.
const char* const kLoginMask = "NNNN-NN-NNNNNNNN;-";
// The leading > turns the letters that follow into capitals and takes no place in the text itself.
const char* const kPasswordMask = ">NNNNNNNNNNNNNNNNNNNN;-";

// The position of the first input place of a masked field that holds its blank character (the
// length of the mask when every place is taken).
int firstFreePosition(QLineEdit* edit)
{
    QString mask = edit->inputMask();
    QChar blank = QLatin1Char(' ');
    const int semicolon = mask.lastIndexOf(QLatin1Char(';'));
    // A semicolon counts as the blank marker when exactly one character follows it. The login mask
    // has 18 characters with the semicolon at 16, so the blank becomes a dash and the mask is cut
    // to 16. Without a marker the blank stays a space.
    if (semicolon >= 0 && semicolon == mask.size() - 2) {
        blank = mask.at(semicolon + 1);
        mask.truncate(semicolon);
    }
    // The masked text with its blanks, which a password field does not show.
    QString text;
    {
        // The echo mode is switched just long enough to read the text. Signals are held back
        // meanwhile and the old mode is restored before the blocker ends, so listeners do not
        // notice.
        const QSignalBlocker blocker(edit);
        const QLineEdit::EchoMode mode = edit->echoMode();
        edit->setEchoMode(QLineEdit::Normal);
        text = edit->displayText();
        edit->setEchoMode(mode);
    }
    const QString inputChars = QStringLiteral("AaNnXx90Dd#HhBb");
    int position = 0;
    // Two counters are needed: i walks the mask and position walks the shown text, which has no
    // case marks or backslashes. With AB123 typed in a login the text starts AB12-3-. Position 4
    // is a dash but the mask has a separator there, so it is passed; position 6 is an N place
    // holding the blank, so 6 is returned.
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        // These marks change how letters are stored but fill no place, so position must not
        // advance.
        if (c == QLatin1Char('>') || c == QLatin1Char('<') || c == QLatin1Char('!'))
            continue;
        if (c == QLatin1Char('\\')) {
            ++i; // an escaped separator
        } else if (inputChars.contains(c)
                   && (position >= text.size() || text.at(position) == blank)) {
            return position;
        }
        ++position;
    }
    return position;
}

// A click to the right of what was typed in a masked field leaves the cursor past the free
// places, where typing is ignored: the cursor goes back to the first free place.
class MaskedFieldCursor : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The press has already placed the cursor by the time the release arrives, so it can be
        // corrected here.
        if (event->type() == QEvent::MouseButtonRelease) {
            // Holds because maskedField() installs this filter on line edits alone; on another
            // widget type the cast would be invalid.
            auto* edit = static_cast<QLineEdit*>(watched);
            const int free = firstFreePosition(edit);
            // A selection is left alone because setCursorPosition() would drop it. A cursor among
            // the typed characters also stays, so they can be edited; with 6 as the free place, a
            // click at 12 goes back to 6 and one at 3 is kept.
            if (!edit->hasSelectedText() && edit->cursorPosition() > free)
                edit->setCursorPosition(free);
        }
        return false;
    }
};

QLineEdit* maskedField(QWidget* parent, const char* name, const char* mask)
{
    QLineEdit* edit = make<QLineEdit>(parent, name);
    edit->setInputMask(QLatin1String(mask));
    // The filter is a child of the field, so it lives as long as the field and needs no delete.
    edit->installEventFilter(new MaskedFieldCursor(edit));
    return edit;
}

// A password field (the mask kept, the text hidden) with a button beside it that shows the
// password while it is held down.
QHBoxLayout* passwordRow(QWidget* parent, const char* name, const char* buttonName,
                         QLineEdit** edit, QToolButton** button)
{
    *edit = maskedField(parent, name, kPasswordMask);
    (*edit)->setEchoMode(QLineEdit::Password);
    *button = make<QToolButton>(parent, buttonName);
    (*button)->setIcon(QIcon(QStringLiteral(":/Icon/icon/oeil.png")));
    (*button)->setAutoRaise(true);
    // Out of the tab order: the fields keep theirs.
    (*button)->setFocusPolicy(Qt::NoFocus);
    // The lambdas copy the field pointer itself, because the parameter edit is gone once this
    // function returns. Passing the field as context also ends the connections when it is
    // destroyed.
    QLineEdit* field = *edit;
    QObject::connect(*button, &QToolButton::pressed, field,
                     [field] { field->setEchoMode(QLineEdit::Normal); });
    QObject::connect(*button, &QToolButton::released, field,
                     [field] { field->setEchoMode(QLineEdit::Password); });
    // Made without a parent: the caller's addLayout() takes ownership of it.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(*edit);
    row->addWidget(*button);
    return row;
}

} // namespace

void Ui_FirstOpen::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("FirstOpen"));
    dialog->setFixedSize(444, 585);
    toolBox_2 = make<QToolBox>(dialog, "toolBox_2");
    toolBox_2->setFixedSize(425, 540);
    toolBox_2->layout()->setSpacing(10);
    QVBoxLayout* outer = new QVBoxLayout(dialog);
    outer->addWidget(toolBox_2, 0, Qt::AlignCenter);

    pageNew = make<QWidget>(toolBox_2, "pageNew");
    {
        QGridLayout* g = new QGridLayout(pageNew);
        // The whole form fits the page of the tool box without scrolling.
        g->setContentsMargins(6, 4, 6, 4);
        g->setVerticalSpacing(2);
        // The next free grid row. It advances with the last item placed in a row, so a new line of
        // the form can be inserted without renumbering the others.
        int r = 0;
        conn_L_nom_societe = label(pageNew, "conn_L_nom_societe");
        g->addWidget(conn_L_nom_societe, r++, 0, 1, 2);
        conn_nom = make<QLineEdit>(pageNew, "conn_nom");
        conn_nom->setMaxLength(50);
        // A shorter name is a partial match, so it can still be typed. FirstOpen tests this field
        // for being empty, not for acceptable input.
        conn_nom->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{50}")), conn_nom));
        g->addWidget(conn_nom, r++, 0, 1, 2);
        conn_L_complement_nom = label(pageNew, "conn_L_complement_nom");
        g->addWidget(conn_L_complement_nom, r++, 0, 1, 2);
        conn_complement_nom = make<QLineEdit>(pageNew, "conn_complement_nom");
        conn_complement_nom->setMaxLength(100);
        g->addWidget(conn_complement_nom, r++, 0, 1, 2);
        {
            QHBoxLayout* h = new QHBoxLayout;
            conn_L_Description = label(pageNew, "conn_L_Description");
            butInfoDescr = infoButton(pageNew, "butInfoDescr");
            h->addWidget(conn_L_Description);
            h->addWidget(butInfoDescr);
            h->addStretch(1);
            g->addLayout(h, r++, 0, 1, 2);
        }
        conn_Description = make<QTextEdit>(pageNew, "conn_Description");
        conn_Description->setMaximumHeight(70);
        conn_Description->setAcceptRichText(false);
        g->addWidget(conn_Description, r++, 0, 1, 2);
        {
            QHBoxLayout* h = new QHBoxLayout;
            label_4 = label(pageNew, "label_4");
            butInfoWeb = infoButton(pageNew, "butInfoWeb");
            h->addWidget(label_4);
            h->addWidget(butInfoWeb);
            h->addStretch(1);
            g->addLayout(h, r++, 0, 1, 2);
        }
        cbHttps = make<QComboBox>(pageNew, "cbHttps");
        // The item text is itself the prefix that FirstOpen puts before the address, so it must
        // stay a literal scheme. The first item is the one preselected.
        cbHttps->addItems({QStringLiteral("http://"), QStringLiteral("https://")});
        cbHttps->setStyleSheet(QStringLiteral("background: white; color: black;"));
        leMarketURL = make<QLineEdit>(pageNew, "leMarketURL");
        leMarketURL->setMaxLength(200);
        // Both widgets share one row, so r advances in the second call and not in this one.
        g->addWidget(cbHttps, r, 0);
        g->addWidget(leMarketURL, r++, 1);
        conn_L_telephone = label(pageNew, "conn_L_telephone");
        g->addWidget(conn_L_telephone, r++, 0, 1, 2);
        conn_telephone = make<QLineEdit>(pageNew, "conn_telephone");
        conn_telephone->setMaxLength(20);
        // Refuses characters other than digits, commas and plus signs, spaces included. Fewer than
        // 20 characters are a partial match and can stay in the field.
        conn_telephone->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9,+]{20}")), conn_telephone));
        g->addWidget(conn_telephone, r++, 0, 1, 2);
        line = make<QFrame>(pageNew, "line");
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        g->addWidget(line, r++, 0, 1, 2);
        {
            QHBoxLayout* h = new QHBoxLayout;
            conn_L_Login = label(pageNew, "conn_L_Login");
            pushButton_3 = infoButton(pageNew, "pushButton_3");
            h->addWidget(conn_L_Login);
            h->addWidget(pushButton_3);
            h->addStretch(1);
            g->addLayout(h, r++, 0, 1, 2);
        }
        conn_login = maskedField(pageNew, "conn_login", kLoginMask);
        g->addWidget(conn_login, r++, 0, 1, 2);
        conn_L_motDePasse = label(pageNew, "conn_L_motDePasse");
        g->addWidget(conn_L_motDePasse, r++, 0, 1, 2);
        // Stores the new field and button in the two members whose addresses are passed, so they
        // are null before this call.
        g->addLayout(passwordRow(pageNew, "conn_motDePasse", "conn_voirMotDePasse",
                                 &conn_motDePasse, &conn_voirMotDePasse),
                     r++, 0, 1, 2);
        conn_but_OK = make<QPushButton>(pageNew, "conn_but_OK");
        conn_but_OK->setStyleSheet(QStringLiteral("color: white;"));
        g->addWidget(conn_but_OK, r++, 1, Qt::AlignRight);
    }
    // The title is set later by index: retranslateUi() expects this page at 0 and the restore page
    // at 1, so the order of the two addItem() calls matters.
    toolBox_2->addItem(pageNew, QString());

    pageRestore = make<QWidget>(toolBox_2, "pageRestore");
    {
        QVBoxLayout* v = new QVBoxLayout(pageRestore);
        label_3 = label(pageRestore, "label_3");
        label_2 = label(pageRestore, "label_2");
        label_2->setWordWrap(true);
        v->addWidget(label_3);
        v->addWidget(label_2);
        v->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        label_5 = label(pageRestore, "label_5");
        editLogin = maskedField(pageRestore, "editLogin", kLoginMask);
        label_6 = label(pageRestore, "label_6");
        QHBoxLayout* pwdRow = passwordRow(pageRestore, "editPwd", "voirPwd", &editPwd, &voirPwd);
        editPwd->clear();
        restaurationCloud = make<QCommandLinkButton>(pageRestore, "restaurationCloud");
        restaurationCloud->setDescription(QString());
        v->addWidget(label_5);
        v->addWidget(editLogin);
        v->addWidget(label_6);
        v->addLayout(pwdRow);
        v->addWidget(restaurationCloud, 0, Qt::AlignRight);
    }
    toolBox_2->addItem(pageRestore, QString());
    toolBox_2->setCurrentIndex(0);

    // Each call places its second widget right after its first, so the calls form a chain and must
    // stay in this sequence. To insert a field, split one link into two. The info buttons follow
    // the field they explain, and the last button of the first page leads to the restore page.
    QWidget::setTabOrder(conn_nom, conn_complement_nom);
    QWidget::setTabOrder(conn_complement_nom, conn_Description);
    QWidget::setTabOrder(conn_Description, butInfoDescr);
    QWidget::setTabOrder(butInfoDescr, leMarketURL);
    QWidget::setTabOrder(leMarketURL, butInfoWeb);
    QWidget::setTabOrder(butInfoWeb, conn_telephone);
    QWidget::setTabOrder(conn_telephone, conn_login);
    QWidget::setTabOrder(conn_login, pushButton_3);
    QWidget::setTabOrder(pushButton_3, conn_motDePasse);
    QWidget::setTabOrder(conn_motDePasse, conn_but_OK);
    QWidget::setTabOrder(conn_but_OK, editLogin);
    QWidget::setTabOrder(editLogin, editPwd);
    QWidget::setTabOrder(editPwd, restaurationCloud);

    // Comes after both pages are built, because it uses their widgets and the tool box items
    // without null checks.
    retranslateUi(dialog);
    // Links children to slots named after them, such as butInfoWeb to on_butInfoWeb_clicked(). It
    // must run once the widgets exist and are named. It finds the slots of FirstOpen because
    // setupUi() is called from the body of that constructor, where the dialog already has its own
    // meta-object.
    QMetaObject::connectSlotsByName(dialog);
}

// Changes texts and leaves what the user typed alone, so it can be called again after setupUi(),
// for example on a language change.
void Ui_FirstOpen::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(tr("Configuration du compte"));
    toolBox_2->setItemText(0, tr("Nouvelle société"));
    toolBox_2->setItemText(1, tr("Récupération de société"));
    conn_L_nom_societe->setText(tr("Nom du laboratoire ou du cabinet"));
    conn_L_complement_nom->setText(tr("Complément nom"));
    conn_L_Description->setText(tr("Description"));
    label_4->setText(tr("Adresse page internet"));
    leMarketURL->setPlaceholderText(tr("www.mon-laboratoire.fr"));
    conn_L_telephone->setText(tr("Téléphone"));
    conn_L_Login->setText(tr("Chromalyne™ ID"));
    conn_L_motDePasse->setText(tr("Mot de passe Chromalyne™"));
    conn_but_OK->setText(tr("Créer la société"));
    conn_voirMotDePasse->setToolTip(tr("Maintenir appuyé pour afficher le mot de passe"));
    voirPwd->setToolTip(tr("Maintenir appuyé pour afficher le mot de passe"));
    label_3->setText(tr("Restauration à partir du Cloud:"));
    label_2->setText(tr("Cette option permet une restauration des données d'une société déja "
                        "existante (paramètres, "
                        "utilisateurs, fiches) à partir du Cloud. "));
    label_5->setText(tr("Chromalyne™ ID"));
    label_6->setText(tr("Mot de passe Chromalyne™"));
    restaurationCloud->setText(tr("Restaurer"));
}

// Makes no connections by name, unlike the other form: FirstOpenNext connects both buttons itself.
void Ui_FirstOpenNext::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("FirstOpenNext"));
    dialog->setFixedSize(380, 200);
    dialog->setStyleSheet(QStringLiteral("QWidget{background: rgb(93,93,93);color: white;}\n"
                                         "QPushButton:focus:!hover{ border:none; }"));
    QVBoxLayout* outer = new QVBoxLayout(dialog);
    widgetAddr = make<QWidget>(dialog, "widgetAddr");
    outer->addWidget(widgetAddr);
    QVBoxLayout* v = new QVBoxLayout(widgetAddr);
    label_4 = make<QLabel>(widgetAddr, "label_4");
    label_4->setFont(labelFont(true));
    label_4->setStyleSheet(QStringLiteral("color: white;"));
    label_5 = make<QLabel>(widgetAddr, "label_5");
    // Keeps the label from guessing at rich text, so a translation is shown exactly as written.
    label_5->setTextFormat(Qt::PlainText);
    label_5->setWordWrap(true);
    label_5->setFont(labelFont());
    label_5->setStyleSheet(QStringLiteral("color: white;"));
    cbAddr = make<QCommandLinkButton>(widgetAddr, "cbAddr");
    cbAddr->setStyleSheet(QStringLiteral("color: white;"));
    widget_2 = make<QWidget>(widgetAddr, "widget_2");
    QHBoxLayout* h = new QHBoxLayout(widget_2);
    h->setContentsMargins(0, 0, 0, 0);
    h->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    butSuiv2 = make<QPushButton>(widget_2, "butSuiv2");
    h->addWidget(butSuiv2);
    v->addWidget(label_4);
    v->addWidget(label_5);
    v->addWidget(cbAddr);
    v->addWidget(widget_2);
    QWidget::setTabOrder(cbAddr, butSuiv2);
    // The texts must be in place before the height is computed, since the wrapped note grows with
    // its text and font. A needed height of 230 gives 230, while 170 gives 200.
    retranslateUi(dialog);
    // 380 wide; as high as the wrapped note needs in the interface's font, 200 at least.
    dialog->setFixedSize(380, qMax(200, dialog->heightForWidth(380)));
}

// The context is written out in each call because the local tr() is tied to "FirstOpen" and would
// miss these translations.
void Ui_FirstOpenNext::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("FirstOpenNext", "Configuration du compte"));
    label_4->setText(QCoreApplication::translate("FirstOpenNext", "Géolocalisation"));
    label_5->setText(QCoreApplication::translate(
        "FirstOpenNext",
        "Cliquez sur \"Ajouter une adresse\" pour renseigner l'adresse de votre société : les "
        "laboratoires ont besoin d'une adresse pour être placés sur la carte des laboratoires et "
        "être trouvés par les dentistes."));
    cbAddr->setText(QCoreApplication::translate("FirstOpenNext", "Ajouter une adresse"));
    butSuiv2->setText(QCoreApplication::translate("FirstOpenNext", "Ignorer"));
}
