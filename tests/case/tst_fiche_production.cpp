// Patient data and the production tab: names, sex and age, the teeth and their two columns,
// the order note, the shade comment and the delivery date.

#include "casefixture.h"
#include "fiche_form.h"
#include "modalcloser.h"
#include "toothselectionwidget.h"

#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>

using CaseFixture::Env;

namespace {

// Writes the expected tooth lists as readable hex. "0000000100000015" becomes eight bytes: the
// count 1, then 0x15, which is tooth 21.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// Opens a draft, acts on its widgets as a user would and compares the window's members with the
// stored columns. Changes are expected in the database at once, without any save step, so the
// columns are read right after each action. openInPreparation sets lastId, and the checks read the
// record through it; a test that needs an unusual column inserts its own row instead.
class TestFicheProduction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void nameDialog_data();
    void nameDialog();
    void sexAndAge();
    void toothClicks_data();
    void toothClicks();
    void storedTeethReadLeniently_data();
    void storedTeethReadLeniently();
    void noteRules_data();
    void noteRules();
    void shadeComment();
    void deliveryDateFromTheCalendar();

private:
    std::unique_ptr<fiche> openInPreparation(const FicheSeed& seed = FicheSeed());
    // One environment for all the tests: init puts it back before each row, cleanupTestCase
    // destroys it.
    std::unique_ptr<Env> env;
    uint lastId = 0;
};

void TestFicheProduction::initTestCase()
{
    env = std::make_unique<Env>();
    QVERIFY2(env->ok(), qPrintable(env->error()));
}

void TestFicheProduction::init()
{
    env->reset();
}

void TestFicheProduction::cleanupTestCase()
{
    env.reset();
}

// Inserts the seed as a record and opens it, keeping its number in lastId for the checks. The
// default seed gives a draft whose fields can be edited.
std::unique_ptr<fiche> TestFicheProduction::openInPreparation(const FicheSeed& seed)
{
    lastId = env->insert(CaseFixture::record(seed));
    return env->openFully(lastId);
}

// The first two columns are the names before, the next two what is typed, then how the dialog is
// closed; the last three are the names expected in the window and the text of the patient button.
void TestFicheProduction::nameDialog_data()
{
    QTest::addColumn<QString>("oldFirst");
    QTest::addColumn<QString>("oldLast");
    QTest::addColumn<QString>("typedFirst");
    QTest::addColumn<QString>("typedLast");
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("button");
    QTest::newRow("both typed") << "Hélène"
                                << "Lefèvre"
                                << "Anne"
                                << "Durand" << true << "Anne"
                                << "Durand"
                                << "Anne Durand";
    // An empty field means no change, so neither name can be erased through the dialog.
    QTest::newRow("both empty keeps the names") << "Hélène"
                                                << "Lefèvre"
                                                << ""
                                                << "" << true << "Hélène"
                                                << "Lefèvre"
                                                << "Hélène Lefèvre";
    // Escape does not discard the input: the typed first name is taken, and the empty surname
    // field keeps the old surname.
    QTest::newRow("closed with Escape") << "Hélène"
                                        << "Lefèvre"
                                        << "Zoe"
                                        << "" << false << "Zoe"
                                        << "Lefèvre"
                                        << "Zoe Lefèvre";
    // The 26th letter is not accepted by the field. The button text begins with a space, because
    // it joins the two names with one and the first name is empty.
    QTest::newRow("26 characters stop at 25") << ""
                                              << "X"
                                              << ""
                                              << "ABCDEFGHIJKLMNOPQRSTUVWXYZ" << true << ""
                                              << "ABCDEFGHIJKLMNOPQRSTUVWXY"
                                              << " ABCDEFGHIJKLMNOPQRSTUVWXY";
    // Without any name the button text is the joining space alone.
    QTest::newRow("no names at all") << ""
                                     << ""
                                     << ""
                                     << "" << true << ""
                                     << ""
                                     << " ";
}

// Fills the patient dialog from a handler that runs while click() is still waiting on it, then
// checks the window, the button, the signals and the two columns.
void TestFicheProduction::nameDialog()
{
    QFETCH(QString, oldFirst);
    QFETCH(QString, oldLast);
    QFETCH(QString, typedFirst);
    QFETCH(QString, typedLast);
    QFETCH(bool, byButton);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, button);
    FicheSeed seed;
    seed.prenom = oldFirst;
    seed.nom = oldLast;
    auto w = openInPreparation(seed);
    QVERIFY(w);
    // The columns are set to NULL behind the open window. If they are still NULL at the end, the
    // dialog has not turned a missing name into an empty string.
    if (oldFirst.isEmpty() && oldLast.isEmpty())
        env->fx->execLocal("UPDATE fiche SET nom = NULL, prenom = NULL WHERE idFiche = ?", {lastId});
    // The signal is overloaded, so the version with one uint, the record's number, is picked out.
    QSignalSpy changed(w.get(), QOverload<uint>::of(&fiche::ficheStringChanged));
    QSignalSpy inactive(w.get(), &fiche::setUiInactive);
    QSignalSpy active(w.get(), &fiche::setUiActive);
    ModalCloser closer;
    QString placeholders;
    closer.handleNext([&](QWidget* box) {
        auto* dialog = qobject_cast<QDialog*>(box);
        if (!dialog || dialog->windowTitle() != "Patient")
            return false;
        auto* f = dialog->findChild<QLineEdit*>("patientFirstName");
        auto* l = dialog->findChild<QLineEdit*>("patientSurname");
        // The old names appear only as placeholders and the fields themselves start empty, so the
        // typed text replaces a name and is not added to it.
        placeholders = f->placeholderText() + "|" + l->placeholderText();
        QTest::keyClicks(f, typedFirst);
        QTest::keyClicks(l, typedLast);
        if (byButton)
            dialog->findChild<QPushButton*>()->click();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        return true;
    });
    w->ui->butPatient->click();
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(placeholders, oldFirst + "|" + oldLast);
    QCOMPARE(w->prenom, first);
    QCOMPARE(w->nom, last);
    QCOMPARE(w->ui->butPatient->text(), button);
    // Exactly one change is announced for each closing of the dialog, even when both names stay as
    // they were.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toUInt(), lastId);
    // The window is made inactive for the dialog and active again after it, once each; an unpaired
    // signal would leave the interface locked.
    QCOMPARE(inactive.count(), 1);
    QCOMPARE(active.count(), 1);
    if (first.isEmpty() && last.isEmpty()) {
        QVERIFY(env->column(lastId, "nom").isNull());
    } else {
        QCOMPARE(env->column(lastId, "prenom").toString(), first);
        QCOMPARE(env->column(lastId, "nom").toString(), last);
    }
}

// Sex and age share one column: the index of the sex times 1000, plus the age. Index 2 with 45
// gives 2045, and index 1 with "07" gives 1007.
void TestFicheProduction::sexAndAge()
{
    FicheSeed seed;
    seed.sexe_age = 0;
    auto w = openInPreparation(seed);
    QVERIFY(w);
    w->ui->comboAge->setText(QString());
    QTest::keyClicks(w->ui->comboAge, "45");
    w->ui->comboSexe->setCurrentIndex(2);
    QCOMPARE(env->column(lastId, "sexe_age").toUInt(), 2045u);
    // Clearing the age is stored at once and keeps the sex: 2045 becomes 2000.
    w->ui->comboAge->clear();
    QCOMPARE(env->column(lastId, "sexe_age").toUInt(), 2000u);
    w->ui->comboSexe->setCurrentIndex(0);
    QCOMPARE(env->column(lastId, "sexe_age").toUInt(), 0u);
    QTest::keyClicks(w->ui->comboAge, "07");
    w->ui->comboSexe->setCurrentIndex(1);
    QCOMPARE(env->column(lastId, "sexe_age").toUInt(), 1007u);
}

// id_dent is the production tooth times 100 plus the reference tooth, so 21 with 11 gives 2111.
// listeDents is a big-endian count of four bytes, followed by four bytes for each production
// tooth: 0x15 is 21, 0x16 is 22, 0x17 is 23 and 0x24 is 36.
void TestFicheProduction::toothClicks_data()
{
    QTest::addColumn<QList<int>>("reference");  // clicks on the reference chart, first
    QTest::addColumn<QList<int>>("production"); // then clicks on the production chart
    QTest::addColumn<uint>("idDent");
    QTest::addColumn<QByteArray>("listeDents");
    QTest::newRow("reference alone") << QList<int>{11} << QList<int>{} << 11u << hex("00000000");
    // Without a reference the last two digits are zero: 21 x 100 + 0 = 2100.
    QTest::newRow("production alone") << QList<int>{} << QList<int>{21} << 2100u << hex("0000000100000015");
    QTest::newRow("21 22 23 with reference 11")
        << QList<int>{11} << QList<int>{21, 22, 23} << 2111u << hex("00000003000000150000001600000017");
    // A second click on a tooth takes it out. 21 is still the tooth in id_dent, so only the list
    // changes.
    QTest::newRow("22 removed from 21 22 23")
        << QList<int>{11} << QList<int>{21, 22, 23, 22} << 2111u << hex("000000020000001500000017");
    // A click on 21, the tooth held in id_dent, empties the whole list and not just its own entry;
    // only the reference 11 remains.
    QTest::newRow("21 clears the list") << QList<int>{11} << QList<int>{21, 22, 23, 21} << 11u << hex("00000000");
    QTest::newRow("three down to one") << QList<int>{14} << QList<int>{21, 22, 23, 22, 23} << 2114u
                                       << hex("0000000100000015");
    // There is one reference tooth at a time: 46 takes the place of 11, which gives 3646.
    QTest::newRow("reference replaced") << QList<int>{11, 46} << QList<int>{36} << 3646u << hex("0000000100000024");
}

// Starts from a record with no teeth in either column, clicks the reference chart and then the
// production chart, and compares both columns with the window and with the chart's own selection.
void TestFicheProduction::toothClicks()
{
    QFETCH(QList<int>, reference);
    QFETCH(QList<int>, production);
    QFETCH(uint, idDent);
    QFETCH(QByteArray, listeDents);
    FicheSeed seed;
    seed.id_dent = 0;
    seed.teeth = {};
    QVariantMap row = CaseFixture::record(seed);
    row.insert("listeDents", QByteArray());
    lastId = env->insert(row);
    auto w = env->openFully(lastId);
    QVERIFY(w);
    for (int t : reference) {
        // The point of a tooth is looked up on the widget itself. A negative x means that none was
        // found, and the test stops there instead of clicking elsewhere.
        const QPoint p = CaseFixture::toothPoint(w->selectionDentReference, t);
        QVERIFY2(p.x() >= 0, qPrintable(QString::number(t)));
        QTest::mouseClick(w->selectionDentReference, Qt::LeftButton, Qt::NoModifier, p);
    }
    for (int t : production) {
        const QPoint p = CaseFixture::toothPoint(w->selectionDentsProduction, t);
        QVERIFY2(p.x() >= 0, qPrintable(QString::number(t)));
        QTest::mouseClick(w->selectionDentsProduction, Qt::LeftButton, Qt::NoModifier, p);
    }
    QCOMPARE(env->column(lastId, "id_dent").toUInt(), idDent);
    QCOMPARE(env->column(lastId, "listeDents").toByteArray(), listeDents);
    QCOMPARE(w->listeDents, listeDents);
    // The cast makes the sum a uint, as QCOMPARE needs the same type on both sides.
    QCOMPARE(uint(w->dentProduction) * 100 + w->dentReference, idDent);
    QCOMPARE(w->dentsProduction, w->selectionDentsProduction->getSelectedTeeth());
    // A production tooth without a reference tooth asks for one.
    const bool message = w->dentProduction != 0 && w->dentReference == 0;
    QCOMPARE(w->ui->labelCommande->text().startsWith("Veuillez sélectionner une dent de référence"), message);
}

// A list whose count and length disagree is read as far as both allow. Count 1 with three values
// gives 21 alone; count 5 with two values gives 21 and 22.
void TestFicheProduction::storedTeethReadLeniently_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QList<int>>("teeth");
    QTest::newRow("empty") << QByteArray() << QList<int>{};
    QTest::newRow("count 0") << hex("00000000") << QList<int>{};
    QTest::newRow("left-over bytes") << hex("00000001000000150000001600000017") << QList<int>{21};
    QTest::newRow("count beyond the data") << hex("000000050000001500000016") << QList<int>{21, 22};
}

void TestFicheProduction::storedTeethReadLeniently()
{
    QFETCH(QByteArray, stored);
    QFETCH(QList<int>, teeth);
    QVariantMap row = CaseFixture::record(FicheSeed());
    row.insert("listeDents", stored);
    auto w = env->open(env->insert(row));
    QVERIFY(w);
    QCOMPARE(w->dentsProduction, teeth);
}

// A note holds at most 200 characters and may not end in a line feed or a tab; what breaks a rule
// is undone and the text before it stays.
void TestFicheProduction::noteRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    const QString n200(200, QLatin1Char('n'));
    QTest::newRow("plain") << "Bord incisif"
                           << "Bord incisif";
    QTest::newRow("200 characters") << n200 << n200;
    QTest::newRow("201st character undone") << n200 + "x" << n200;
    QTest::newRow("trailing line feed undone") << "ab\n"
                                               << "ab";
    QTest::newRow("trailing tab undone") << "ab\t"
                                         << "ab";
    QTest::newRow("inner line feed kept, pasted") << "ab\ncd"
                                                  << "ab\ncd";
}

// Checks after each text that the column, the editor and the window's member agree, then that
// undoing has not cut the editor off from the database.
void TestFicheProduction::noteRules()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    FicheSeed seed;
    seed.note_commande.clear();
    auto w = openInPreparation(seed);
    QVERIFY(w);
    textEdit* note = w->ui->noteCommande;
    QVERIFY(!note->isReadOnly());
    // Typed one character at a time, as the user does; a text with an inner line feed is
    // pasted whole (typed, its line feed would be the last character for a moment).
    if (typed.indexOf('\n') > 0 && !typed.endsWith('\n')) {
        note->insertPlainText(typed);
    } else {
        for (const QChar c : typed) {
            // Text goes in at the cursor, which an undo may have moved, so it is sent to the end
            // before each character.
            note->moveCursor(QTextCursor::End);
            note->insertPlainText(QString(c));
        }
    }
    QCOMPARE(env->column(lastId, "note_commande").toString(), stored);
    QCOMPARE(note->toPlainText(), stored);
    QCOMPARE(w->note_commande, stored);
    // A paste of more than 200 characters is undone as a whole, and the slot stays connected
    // exactly once (one statement per keystroke).
    note->moveCursor(QTextCursor::End);
    note->insertPlainText(QString(250, QLatin1Char('p')));
    QCOMPARE(note->toPlainText(), stored);
    QCOMPARE(env->column(lastId, "note_commande").toString(), stored);
    // Changes the column behind the window, so that reading "z" afterwards proves the last edit
    // was really written and is not a value left from before.
    env->fx->execLocal("UPDATE fiche SET note_commande = 'other' WHERE idFiche = ?", {lastId});
    note->setPlainText("z");
    QCOMPARE(env->column(lastId, "note_commande").toString(), QStringLiteral("z"));
}

// The comment is one of the key:value pairs, parted by semicolons, in VARCHAR1. It contains tags,
// which must appear as typed.
void TestFicheProduction::shadeComment()
{
    FicheSeed seed;
    seed.VARCHAR1 = "numBonCommande:1;shadeComment:A2 <i>collet</i>";
    auto w = openInPreparation(seed);
    QVERIFY(w);
    ModalCloser closer;
    QString shown;
    closer.handleNext([&](QWidget* box) {
        auto* label = box->findChild<QLabel*>();
        if (!label)
            return false;
        // Title, text and text format are joined into one string, so a single comparison covers
        // all three. The format must be Qt::PlainText, or the tags would be rendered.
        shown = box->windowTitle() + "|" + label->text() + "|" + QString::number(label->textFormat());
        qobject_cast<QDialog*>(box)->reject();
        return true;
    });
    w->ui->tbShowShadeComment->click();
    QCOMPARE(shown, QStringLiteral("Information|A2 <i>collet</i>|%1").arg(int(Qt::PlainText)));
    // Nothing for an empty comment.
    w->shadeComment.clear();
    w->showShadeCommand();
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.unexpectedCount(), 0);
}

// The window replaces only the day and keeps its time of day, while the column receives the day at
// midnight.
void TestFicheProduction::deliveryDateFromTheCalendar()
{
    auto w = openInPreparation();
    QVERIFY(w);
    // Taken before the change, since it is the value the window must still have afterwards.
    const QTime keep = w->dateDeliver.time();
    const QDate day = QDate::currentDate().addDays(12);
    w->changeDateDeliver(day);
    QCOMPARE(w->dateDeliver.date(), day);
    QCOMPARE(w->dateDeliver.time(), keep);
    QCOMPARE(env->column(lastId, "dateDeliver").toDateTime(), QDateTime(day, QTime(0, 0)));
}

QTEST_MAIN(TestFicheProduction)
#include "tst_fiche_production.moc"
