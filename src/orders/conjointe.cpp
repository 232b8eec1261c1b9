/*
 * Runs the fixed prosthesis form: applies the rules between its controls and converts its state to
 * and from a list of 13 strings. User actions reach a rule slot first, which opens free entries or
 * enables and unchecks dependent controls, and then commandeChange, which packs toStringList into
 * the sendCommandeChange signal. fromStringList goes the other way, putting a stored list back
 * into the controls in an order that lets the same rules run without wiping restored values. Both
 * directions rely on the item positions set in the form class, where the last item of each combo
 * box stands for free text.
 */
#include "conjointe.h"

#include "conjointe_form.h"
#include "orderform.h"
#include "orderlist.h"

#include <QLineEdit>

// Q_INIT_RESOURCE declares a function of the global namespace, so this wrapper has to stay outside
// the anonymous namespace below.
static void initOrderResources()
{
    Q_INIT_RESOURCE(orders);
}

namespace {

// Free text of a box restored from a list or put in the nothing-chosen state.
constexpr int MAX_RESTORED_TEXT = 35;
// Free text of a box whose "Autres..." the user has just chosen.
constexpr int MAX_CHOSEN_TEXT = 20;

// Prosthesis types with a rule of their own.
constexpr int TYPE_CERAMO_METALLIQUE = 1;
// Like the type constant above it, this is an index into the comboTypeProt items and must move
// with them.
constexpr int TYPE_DENT_DU_COMMERCE = 2;
// Index in comboMoignon of the only stump that has a colour entry.
constexpr int STUMP_NATUREL = 3;

// Indexes 3, 4 and 5 are the two Emax types and Zircone, for which the screw-retained bar cannot
// be chosen.
bool typeWithoutBar(int type)
{
    return type == 3 || type == 4 || type == 5;
}

using OrderForm::boxValue;
using OrderForm::flag;
using OrderForm::part;

// A box without items also passes, as its index is -1 and its count is 0.
bool isLast(QComboBox* box)
{
    return box->currentIndex() == box->count() - 1;
}

// Last item, editable, limited, empty.
void nothingChosen(QComboBoxTovik* box, int maxLength)
{
    // The item is selected before the text is emptied, because selecting an item writes its label
    // into the edit field.
    box->setCurrentIndex(box->count() - 1);
    // lineEdit() returns null while a box is not editable, so this has to come before the length
    // limit.
    box->setEditable(true);
    box->lineEdit()->setMaxLength(maxLength);
    box->setEditText(QString());
}

// Choosing an item: the last one opens an empty free entry, any other closes it.
void choiceRule(QComboBoxTovik* box, int num, int maxLength)
{
    // With the four alloys, num 3 opens the free entry, while num 0 closes it and the box shows
    // "Non précieux" again.
    if (num == box->count() - 1) {
        box->setEditable(true);
        // On becoming editable the field holds the label "Autres...", which must not be taken for
        // the user's own text.
        box->setEditText(QString());
        box->lineEdit()->setMaxLength(maxLength);
    } else {
        box->setEditable(false);
    }
}

// A box value read back: "-1" and the free text, or the item's index.
void restoreBox(QComboBoxTovik* box, const QStringList& parts)
{
    // "-1;Or" selects the last item and shows "Or", whereas "2" selects the third item. Text that
    // is not a number converts to 0 and so selects the first item.
    if (part(parts, 0) == QLatin1String("-1")) {
        box->setCurrentIndex(box->count() - 1);
        box->setEditable(true);
        // Set before the text, so that a longer stored text is cut to the limit.
        box->lineEdit()->setMaxLength(MAX_RESTORED_TEXT);
        box->setEditText(part(parts, 1));
    } else {
        box->setCurrentIndex(part(parts, 0).toInt());
        box->setEditable(false);
    }
}

} // namespace

conjointe::conjointe(QWidget* parent) : QWidget(parent), ui(new Ui_conjointe)
{
    // Comes before setupUi, which already asks for icons from the resources.
    initOrderResources();
    ui->setupUi(this);

    const char* inter[] = {"inter1", "inter2", "inter3", "inter4"};
    // Icons go by position to the first four items, leaving "Autres..." without one. The items
    // must already exist, so this follows setupUi.
    for (int i = 0; i < 4; ++i)
        ui->comboFormeInter->setItemIcon(
            i,
            QIcon(
                QStringLiteral(":/Icon/icon/type_commandes/%1.png").arg(QLatin1String(inter[i]))));
    const char* bandeau[] = {"type_commandes/bandeauSans", "type_commandes/bandeau360",
                             "type_commandes/bandeauLingual", "type_commandes/bandeauMetal",
                             "null"};
    for (int i = 0; i < 5; ++i)
        ui->comboBandeau->setItemIcon(
            i, QIcon(QStringLiteral(":/Icon/icon/%1.png").arg(QLatin1String(bandeau[i]))));

    // Empties the three main boxes before the first order is built. The minimum page is then
    // selected, as setupUi leaves the complete one in front.
    initialize();
    OrderForm::showPage(ui->slideBas, ui->slideHaut, ui->stackedWidget, false);
    commandeChange();
    ui->typeT->setMaxLength(20);
    ui->labelMoignonCoul->hide();
    ui->lineMoignonCoul->hide();

    // activated fires for user choices only. Restoring an order from code therefore does not run
    // the choice rules, which would empty a restored free text.
    connect(ui->comboTypeProt, QOverload<int>::of(&QComboBox::activated), this,
            &conjointe::comboTypeProtChange);
    connect(ui->comboAlliage, QOverload<int>::of(&QComboBox::activated), this,
            &conjointe::comboAlliageChange);
    connect(ui->comboMoignon, QOverload<int>::of(&QComboBox::activated), this,
            &conjointe::comboMoignonChange);
    connect(ui->comboFormeInter, QOverload<int>::of(&QComboBox::activated), this,
            &conjointe::comboFormeInterChange);
    connect(ui->comboBandeau, QOverload<int>::of(&QComboBox::activated), this,
            &conjointe::comboBandeauChange);
    // Unlike activated, currentTextChanged also fires when code changes a box, so restoring an
    // order reports changes as well.
    for (QComboBox* box :
         std::initializer_list<QComboBox*>{ui->comboTypeProt, ui->comboAlliage, ui->comboMoignon,
                                           ui->comboFormeInter, ui->comboBandeau})
        connect(box, &QComboBox::currentTextChanged, this, &conjointe::commandeChange);
    for (QLineEdit* edit : {ui->lineMoignonCoul, ui->nbImplantsT, ui->typeT})
        connect(edit, &QLineEdit::textChanged, this, &conjointe::commandeChange);
    // stateChanged also follows setChecked, so a restored order runs the implant rule. On a user
    // click it fires before clicked, so commandeChange sees the settled state.
    connect(ui->Implanto, &QCheckBox::stateChanged, this, &conjointe::ImplantoChange);
    connect(ui->Implanto, &QCheckBox::clicked, this, &conjointe::commandeChange);
    // Slots run in the order they were connected: the rule unchecks the other button first, and
    // commandeChange then writes the result. The bar button below depends on the same order.
    connect(ui->pilierPers, &QRadioButton::clicked, this, &conjointe::pilierChange);
    connect(ui->pilierPers, &QRadioButton::clicked, this, &conjointe::commandeChange);
    connect(ui->BarreTrans, &QRadioButton::clicked, this, &conjointe::barreTransChange);
    connect(ui->BarreTrans, &QRadioButton::clicked, this, &conjointe::commandeChange);
    connect(ui->OcclFaible, &QCheckBox::clicked, this, &conjointe::OcclFaibleC);
    connect(ui->OcclMoyen, &QCheckBox::clicked, this, &conjointe::OcclMoyenC);
    connect(ui->OcclFort, &QCheckBox::clicked, this, &conjointe::OcclFortC);
    connect(ui->PDCfaible, &QCheckBox::clicked, this, &conjointe::PDCfaibleC);
    connect(ui->PDCmoyen, &QCheckBox::clicked, this, &conjointe::PDCmoyenC);
    connect(ui->PDCfort, &QCheckBox::clicked, this, &conjointe::PDCFortC);
    connect(ui->decontamin, &QCheckBox::clicked, this, &conjointe::commandeChange);
    connect(ui->slideBas, &QPushButton::clicked, this, &conjointe::setComplete);
    connect(ui->slideHaut, &QPushButton::clicked, this, &conjointe::setMinimum);

    const QString blue = QStringLiteral("QLabel { color: rgb(112,173,211); }");
    ui->label_obli1->setStyleSheet(blue);
    ui->label_obli2->setStyleSheet(blue);
    ui->label_obli3->setStyleSheet(blue);
}

conjointe::~conjointe()
{
    // Frees only the struct of pointers; the widgets are deleted later by the QWidget destructor.
    delete ui;
}

// The positions are the contract with fromStringList: 0 form code, 1 type, 2 alloy, 3 stump, 4
// stump colour, 5 interproximal form, 6 cervical finish, 7 occlusion, 8 contact point, 9 implants,
// 10 implant count, 11 implant type, 12 decontamination.
QStringList conjointe::toStringList()
{
    QStringList list;
    // The visible page decides the form code only; the fields of the complete page are written in
    // both cases.
    list << (ui->stackedWidget->currentIndex() == 1 ? OrderList::CODE_FIXED_COMPLETE
                                                    : OrderList::CODE_FIXED_MINIMUM);
    list << boxValue(ui->comboTypeProt) << boxValue(ui->comboAlliage) << boxValue(ui->comboMoignon);
    list << ui->lineMoignonCoul->text();
    list << boxValue(ui->comboFormeInter) << boxValue(ui->comboBandeau);
    list << OrderForm::levelOf(ui->OcclFaible, ui->OcclMoyen, ui->OcclFort);
    list << OrderForm::levelOf(ui->PDCfaible, ui->PDCmoyen, ui->PDCfort);
    // The three parts are implants, bar and custom abutment, so "1;0;1" means implants with a
    // custom abutment. Without implants the two buttons are not consulted.
    if (ui->Implanto->isChecked())
        list << QStringLiteral("1;") + flag(ui->BarreTrans->isChecked()) + QLatin1Char(';')
                    + flag(ui->pilierPers->isChecked());
    else
        list << QStringLiteral("0;0;0");
    list << ui->nbImplantsT->text() << ui->typeT->text();
    list << flag(ui->decontamin->isChecked());
    for (QString& item : list)
        item = OrderList::nonNull(item);
    return list;
}

void conjointe::commandeChange()
{
    // The boxes are stripped before the list is built, because a free text shares its entry with
    // the item number and fromStringList splits that entry at semicolons.
    for (QComboBox* box :
         std::initializer_list<QComboBox*>{ui->comboTypeProt, ui->comboAlliage, ui->comboMoignon,
                                           ui->comboFormeInter, ui->comboBandeau})
        OrderForm::stripSeparators(box);
    emit sendCommandeChange(OrderList::pack(toStringList()));
}

// Resets only the three boxes of the minimum page.
void conjointe::initialize()
{
    nothingChosen(ui->comboTypeProt, MAX_RESTORED_TEXT);
    nothingChosen(ui->comboAlliage, MAX_RESTORED_TEXT);
    nothingChosen(ui->comboMoignon, MAX_RESTORED_TEXT);
}

void conjointe::setMinimum()
{
    OrderForm::showPage(ui->slideBas, ui->slideHaut, ui->stackedWidget, false);
    commandeChange();
}

void conjointe::setComplete()
{
    OrderForm::showPage(ui->slideBas, ui->slideHaut, ui->stackedWidget, true);
    // Brings the implant fields and the stump box in line with the check box before the order is
    // written.
    ImplantoChange();
    commandeChange();
}

void conjointe::hideForPrint()
{
    ui->slideBas->hide();
    ui->slideHaut->hide();
}

bool conjointe::isReadyToSend()
{
    // The alloy counts only for Céramo métallique: type 1 with an empty alloy is not ready, while
    // Zircone, type 5, is. The stump may stay empty with implants, since ImplantoChange empties
    // and locks that box.
    return !ui->comboTypeProt->currentText().isEmpty()
           && (!ui->comboAlliage->currentText().isEmpty()
               || ui->comboTypeProt->currentIndex() != TYPE_CERAMO_METALLIQUE)
           && (!ui->comboMoignon->currentText().isEmpty() || ui->Implanto->isChecked());
}

void conjointe::comboTypeProtChange(int num)
{
    choiceRule(ui->comboTypeProt, num, MAX_CHOSEN_TEXT);

    // The alloy box opens an empty free entry without its current item being changed, so an
    // alloy chosen before is still written until the user chooses one again.
    ui->comboAlliage->setEditable(true);
    ui->comboAlliage->setEditText(QString());
    ui->comboAlliage->lineEdit()->setMaxLength(MAX_CHOSEN_TEXT);
    const int type = ui->comboTypeProt->currentIndex();
    // An alloy can be entered for Céramo métallique or a free-text type; for the others the box is
    // emptied and locked.
    if (type == TYPE_CERAMO_METALLIQUE || isLast(ui->comboTypeProt)) {
        ui->comboAlliage->setEnabled(true);
    } else {
        ui->comboAlliage->setEditText(QString());
        ui->comboAlliage->setEnabled(false);
    }

    // Changing from Zircone to Céramo céramique gives the bar back only while implants are
    // checked, as ImplantoChange keeps it disabled otherwise.
    if (typeWithoutBar(type)) {
        ui->BarreTrans->setEnabled(false);
        ui->BarreTrans->setChecked(false);
    } else if (ui->Implanto->isChecked()) {
        ui->BarreTrans->setEnabled(true);
    }
    if (type == TYPE_DENT_DU_COMMERCE) {
        ui->pilierPers->setEnabled(false);
        ui->pilierPers->setChecked(false);
    } else if (ui->Implanto->isChecked()) {
        ui->pilierPers->setEnabled(true);
    }
    // The bar and abutment the rule has just unchecked must reach the stored order too.
    commandeChange();
}

void conjointe::comboAlliageChange(int num)
{
    choiceRule(ui->comboAlliage, num, MAX_CHOSEN_TEXT);
}

void conjointe::comboFormeInterChange(int num)
{
    choiceRule(ui->comboFormeInter, num, MAX_CHOSEN_TEXT);
}

void conjointe::comboBandeauChange(int num)
{
    choiceRule(ui->comboBandeau, num, MAX_CHOSEN_TEXT);
}

void conjointe::comboMoignonChange(int)
{
    stumpRule();
}

// Shared by the user's choice, the implant switch and fromStringList, so it works from the box's
// current state instead of an index passed in.
void conjointe::stumpRule()
{
    QComboBoxTovik* box = ui->comboMoignon;
    if (isLast(box)) {
        box->setEditable(true);
        // Only the label itself is cleared; a free text already typed or restored survives another
        // run of the rule.
        if (box->currentText() == box->itemText(box->count() - 1))
            box->setEditText(QString());
        box->lineEdit()->setMaxLength(MAX_RESTORED_TEXT);
    } else {
        box->setEditable(false);
    }
    const bool natural = box->currentIndex() == STUMP_NATUREL;
    ui->labelMoignonCoul->setVisible(natural);
    ui->lineMoignonCoul->setVisible(natural);
    // A colour belongs to a natural stump only, so it is dropped with any other choice and does
    // not reach the order.
    if (!natural)
        ui->lineMoignonCoul->clear();
}

void conjointe::ImplantoChange()
{
    const bool on = ui->Implanto->isChecked();
    // Enables the whole group first; the type rules below then take back what the chosen type does
    // not allow.
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->label_10, ui->nbImplants, ui->typeT, ui->nbImplantsT,
                                         ui->BarreTrans, ui->pilierPers})
        w->setEnabled(on);
    const int type = ui->comboTypeProt->currentIndex();
    if (typeWithoutBar(type)) {
        ui->BarreTrans->setEnabled(false);
        ui->BarreTrans->setChecked(false);
    }
    if (type == TYPE_DENT_DU_COMMERCE) {
        ui->pilierPers->setEnabled(false);
        ui->pilierPers->setChecked(false);
    }
    // If both are checked, the bar wins: the abutment is unchecked here, which makes the next test
    // fail.
    if (ui->BarreTrans->isChecked())
        ui->pilierPers->setChecked(false);
    if (ui->pilierPers->isChecked())
        ui->BarreTrans->setChecked(false);

    if (on) {
        stumpRule();
        QComboBoxTovik* box = ui->comboMoignon;
        // The stump does not apply to implants, so the box is put in the empty free-entry state
        // and locked. This comes after stumpRule, which could have shown the colour entry that is
        // hidden below.
        box->setCurrentIndex(box->count() - 1);
        box->setEditable(true);
        box->setEditText(QString());
        box->setEnabled(false);
        ui->labelMoignonCoul->hide();
        ui->lineMoignonCoul->hide();
    } else {
        ui->nbImplantsT->clear();
        ui->typeT->clear();
        stumpRule();
        ui->comboMoignon->setEnabled(true);
    }
}

// The form turns off Qt's own exclusion for these two buttons, so it is done here, and both may be
// off.
void conjointe::pilierChange()
{
    if (ui->BarreTrans->isChecked())
        ui->BarreTrans->setChecked(false);
}

void conjointe::barreTransChange()
{
    if (ui->pilierPers->isChecked())
        ui->pilierPers->setChecked(false);
}

// The three levels exclude each other, yet clicking a checked one again leaves none. setChecked
// does not emit clicked, so the slots do not call one another.
void conjointe::OcclFaibleC()
{
    ui->OcclMoyen->setChecked(false);
    ui->OcclFort->setChecked(false);
    commandeChange();
}

void conjointe::OcclMoyenC()
{
    ui->OcclFaible->setChecked(false);
    ui->OcclFort->setChecked(false);
    commandeChange();
}

void conjointe::OcclFortC()
{
    ui->OcclFaible->setChecked(false);
    ui->OcclMoyen->setChecked(false);
    commandeChange();
}

void conjointe::PDCfaibleC()
{
    ui->PDCmoyen->setChecked(false);
    ui->PDCfort->setChecked(false);
    commandeChange();
}

void conjointe::PDCmoyenC()
{
    ui->PDCfaible->setChecked(false);
    ui->PDCfort->setChecked(false);
    commandeChange();
}

void conjointe::PDCFortC()
{
    ui->PDCfaible->setChecked(false);
    ui->PDCmoyen->setChecked(false);
    commandeChange();
}

void conjointe::fromStringList(QStringList commande)
{
    // A shorter list is ignored as a whole and the form keeps its state. Item 0, the form code, is
    // not read here; the page is chosen through setMinimum or setComplete.
    if (commande.size() < 13)
        return;
    auto split = [&commande](int i) {
        // Empty parts are kept so that later parts do not move: in "1;;1" the abutment is still
        // part 2.
        return commande.at(i).split(QLatin1Char(';'), Qt::KeepEmptyParts);
    };
    const QStringList type = split(1);
    const QStringList alloy = split(2);
    const QStringList stump = split(3);
    const QStringList inter = split(5);
    const QStringList finish = split(6);

    restoreBox(ui->comboTypeProt, type);

    const QString typeCode = part(type, 0);
    // Same condition as in comboTypeProtChange: free text or Céramo métallique.
    if (typeCode == QLatin1String("-1") || typeCode == QLatin1String("1")) {
        restoreBox(ui->comboAlliage, alloy);
    } else {
        nothingChosen(ui->comboAlliage, MAX_RESTORED_TEXT);
        ui->comboAlliage->setEnabled(false);
    }

    if (part(stump, 0) == QLatin1String("-1")) {
        restoreBox(ui->comboMoignon, stump);
    } else {
        ui->comboMoignon->setCurrentIndex(part(stump, 0).toInt());
        stumpRule();
        ui->comboMoignon->setEditable(false);
    }
    // Set after the stump, because stumpRule clears the colour of a stump that is not natural.
    ui->lineMoignonCoul->setText(commande.at(4));

    restoreBox(ui->comboFormeInter, inter);
    restoreBox(ui->comboBandeau, finish);

    OrderForm::checkLevel(ui->OcclFaible, ui->OcclMoyen, ui->OcclFort, commande.at(7));
    OrderForm::checkLevel(ui->PDCfaible, ui->PDCmoyen, ui->PDCfort, commande.at(8));

    const QStringList implants = split(9);
    // The buttons are set before the implant box, whose change runs ImplantoChange and applies the
    // type rules to the restored values.
    ui->pilierPers->setChecked(part(implants, 2) == QLatin1String("1"));
    ui->BarreTrans->setChecked(part(implants, 1) == QLatin1String("1"));
    ui->nbImplantsT->setText(commande.at(10));
    ui->typeT->setText(commande.at(11));
    if (part(implants, 0) != QLatin1String("1")) {
        ui->Implanto->setChecked(false);
        // Needed when the implant box was already off: setChecked then changes nothing, no signal
        // fires and ImplantoChange does not run.
        for (QWidget* w :
             std::initializer_list<QWidget*>{ui->pilierPers, ui->BarreTrans, ui->nbImplants,
                                             ui->nbImplantsT, ui->typeT, ui->label_10})
            w->setEnabled(false);
    } else {
        ui->Implanto->setChecked(true);
    }
    ui->decontamin->setChecked(commande.at(12).toInt() != 0);
}
