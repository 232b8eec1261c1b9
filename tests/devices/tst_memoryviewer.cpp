/*
 * Drives the dialog that lists the pictures in the device's memory, without a device. Filled
 * builds the dialog with one checkable tile per tool tip, whose text before the dollar sign names
 * a user. Tests then click tiles, choose a user in the combo box or press an action button, and
 * read back the enabled buttons, the shown and checked tiles and the result code. ModalCloser ends
 * the one dialog that runs through exec.
 */
#include <memoryviewer.h>
#include <modalcloser.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <memory>
#include <vector>

// The device memory dialog: which action buttons are enabled as tiles are checked and the
// user filter changes, what "Importer tout" checks, and how it closes.
class TestMemoryViewer : public QObject
{
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void singleChoiceKeepsCheckedTileUnderFilter();
    void closingReturnsNothing();
    void userNames_data();
    void userNames();
    void form();
    void toolTipsArePlainText();
};

namespace {

// Holds a dialog and its tiles in the state they have when the dialog opens. The tiles belong to
// this object through unique_ptr, although the dialog and the button group refer to them too.
struct Filled
{
    std::unique_ptr<memoryViewer> dialog = std::make_unique<memoryViewer>();
    std::vector<std::unique_ptr<QToolButton>> tiles;
    QButtonGroup group;

    explicit Filled(const QStringList& tips)
    {
        for (const QString& tip : tips) {
            tiles.emplace_back(std::make_unique<QToolButton>());
            QToolButton* t = tiles.back().get();
            // Clicks reach the dialog through this connection alone; without it, checking a tile
            // would not update the action buttons.
            QObject::connect(t, &QToolButton::clicked, dialog.get(), &memoryViewer::butCheck);
            t->setToolTip(tip);
            t->setText(tip);
            t->setCheckable(true);
            dialog->addButton(t);
            group.addButton(t);
        }
        // A QButtonGroup is exclusive from the start, which would let just one tile be checked at
        // a time. A test that wants this turns it on again.
        group.setExclusive(false);
        // Brings the action buttons in line with the tiles just added, before any click has done
        // so.
        dialog->butCheck();
    }
    // Clearing here fixes the order whatever way the members are declared. Were the dialog the
    // parent of the tiles and destroyed first, it would delete them and the unique_ptrs would
    // delete them a second time.
    ~Filled()
    {
        tiles.clear(); // the tiles go before the dialog
    }
    // Calls one yes-or-no getter on each tile, in the order they were added, and writes a digit
    // for each answer. Negated isHidden gives the shown tiles: with user 2 chosen, tiles "1$a",
    // "2$b" and "1$c" give "010".
    QString mask(bool (QToolButton::*f)() const, bool negate = false) const
    {
        QString m;
        for (const auto& t : tiles)
            m += ((t.get()->*f)() != negate) ? '1' : '0';
        return m;
    }
};

} // namespace

void TestMemoryViewer::rules_data()
{
    QTest::addColumn<QStringList>("tips");
    QTest::addColumn<QStringList>("actions"); // cN click tile N, uN choose combo item N, T "Importer tout"
    QTest::addColumn<bool>("selection");      // "Importer la sélection" enabled
    QTest::addColumn<bool>("all");            // "Importer tout" enabled
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<int>("code"); // result; 0 while open

    // User 1 has the first and last tile, user 2 the middle one, and users 3 and 4 have none,
    // which covers filters that match several, one or no tiles.
    const QStringList three{"1$a", "2$b", "1$c"};
    QTest::newRow("opening") << three << QStringList{} << false << true << "111"
                             << "000" << 0;
    // Under all users, "Importer tout" stays enabled even with no tile, unlike under a filter that
    // shows nothing.
    QTest::newRow("no tile at all") << QStringList{} << QStringList{} << false << true << ""
                                    << "" << 0;
    // The two import buttons exclude each other: a checked tile enables the selection and disables
    // the import of everything.
    QTest::newRow("one checked swaps") << three << QStringList{"c1"} << true << false << "111"
                                       << "010" << 0;
    QTest::newRow("unchecked swaps back") << three << QStringList{"c1", "c1"} << false << true << "111"
                                          << "000" << 0;
    // Hiding a tile also unchecks it, so a choice the user can no longer see is not imported, and
    // the buttons return to their opening state.
    QTest::newRow("user 2 filter unchecks") << three << QStringList{"c0", "u2"} << false << true << "010"
                                            << "000" << 0;
    QTest::newRow("user without tiles") << three << QStringList{"u3"} << false << false << "000"
                                        << "000" << 0;
    QTest::newRow("back to all users") << three << QStringList{"u3", "u0"} << false << true << "111"
                                       << "000" << 0;
    // A tip with no digit in front belongs to no user: the filter hides it, and it comes back only
    // under all users.
    QTest::newRow("not a digit: all users only")
        << QStringList{"x$a", "$b", "4$c"} << QStringList{"u4"} << false << true << "001"
        << "000" << 0;
    QTest::newRow("not a digit under all")
        << QStringList{"x$a", "$b", "4$c"} << QStringList{"u4", "u0"} << false << true << "111"
        << "000" << 0;
    // Checks the shown tiles only, here the two of user 1, and closes with code 2. The hidden tile
    // stays unchecked.
    QTest::newRow("Importer tout under filter") << three << QStringList{"u1", "T"} << false << true << "101"
                                                << "101" << 2;
    QTest::newRow("Importer tout without filter") << three << QStringList{"T"} << false << true << "111"
                                                  << "111" << 2;
    // A click on a disabled button has no effect, so the dialog stays open with code 0.
    QTest::newRow("Importer tout disabled with nothing shown")
        << three << QStringList{"u4", "T"} << false << false << "000"
        << "000" << 0;
    QTest::newRow("selection closes with 1") << three << QStringList{"c2", "S"} << true << false << "111"
                                             << "001" << 1;
    // Deleting does not depend on a checked tile: the dialog closes with 3 and leaves the tiles
    // unchecked.
    QTest::newRow("delete with nothing checked") << three << QStringList{"D"} << false << true << "111"
                                                 << "000" << 3;
}

void TestMemoryViewer::rules()
{
    QFETCH(QStringList, tips);
    QFETCH(QStringList, actions);
    QFETCH(bool, selection);
    QFETCH(bool, all);
    QFETCH(QString, shown);
    QFETCH(QString, checked);
    QFETCH(int, code);
    Filled f(tips);
    Ui_memoryViewer* ui = f.dialog->form();
    for (const QString& a : actions) {
        // For actions without a number the text after the letter is empty, which converts to 0 and
        // is not used.
        const int n = a.mid(1).toInt();
        switch (a.at(0).toLatin1()) {
        case 'c':
            // click() emits clicked as a user's click does. setChecked() would change the tile
            // without running butCheck.
            f.tiles[size_t(n)]->click();
            break;
        case 'u':
            // Item 0 stands for all users, so the item index equals the user number.
            ui->comboBox->setCurrentIndex(n);
            break;
        case 'T':
            ui->acceptToutBut->click();
            break;
        case 'S':
            ui->acceptBut->click();
            break;
        case 'D':
            ui->deleteBut->click();
            break;
        }
    }
    QCOMPARE(ui->acceptBut->isEnabled(), selection);
    QCOMPARE(ui->acceptToutBut->isEnabled(), all);
    // isHidden tells whether the tile itself was hidden. isVisible would be false for every tile
    // here, since the dialog is never shown.
    QCOMPARE(f.mask(&QWidget::isHidden, true), shown);
    QCOMPARE(f.mask(&QAbstractButton::isChecked), checked);
    QCOMPARE(f.dialog->result(), code);
}

void TestMemoryViewer::singleChoiceKeepsCheckedTileUnderFilter()
{
    Filled f({"1$a", "2$b"});
    f.group.setExclusive(true);
    f.tiles[0]->click();
    f.tiles[0]->click(); // an exclusive group does not let it go
    QVERIFY(f.tiles[0]->isChecked());
    // Qt does not let the checked button of an exclusive group be unchecked, so the hidden tile
    // keeps its check. The selection button must be off all the same, or a picture out of sight
    // could be imported.
    f.dialog->form()->comboBox->setCurrentIndex(2);
    QVERIFY(f.tiles[0]->isChecked());
    QVERIFY(!f.dialog->form()->acceptBut->isEnabled());
    // Clicking the tile that is shown moves the check over to it, and the selection can be
    // imported again.
    f.tiles[1]->click();
    QVERIFY(f.tiles[1]->isChecked() && !f.tiles[0]->isChecked());
    QVERIFY(f.dialog->form()->acceptBut->isEnabled());
}

void TestMemoryViewer::closingReturnsNothing()
{
    Filled f({"1$a"});
    f.tiles[0]->click();
    ModalCloser closer;
    // Must be set up before exec(), which does not return until the dialog closes. The result is 0
    // although a tile is checked.
    closer.rejectNext();
    QCOMPARE(f.dialog->exec(), 0);
    QCOMPARE(closer.last().className, QStringLiteral("memoryViewer"));
}

void TestMemoryViewer::userNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("all empty") << QStringList{"", "", "", ""}
                               << QStringList{"Tous les utilisateurs", "Utilisateur 1", "Utilisateur 2",
                                              "Utilisateur 3", "Utilisateur 4"};
    // An empty name is replaced by a default that carries its own position, so the third user
    // stays number 3 and the item order still matches the user numbers.
    QTest::newRow("third empty") << QStringList{"Anne", "B", "", "Dr Lefèvre"}
                                 << QStringList{"Tous les utilisateurs", "Anne", "B", "Utilisateur 3", "Dr Lefèvre"};
}

void TestMemoryViewer::userNames()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, items);
    memoryViewer d;
    d.setUsersNames(names[0], names[1], names[2], names[3]);
    QStringList got;
    for (int i = 0; i < d.form()->comboBox->count(); ++i)
        got << d.form()->comboBox->itemText(i);
    QCOMPARE(got, items);
}

void TestMemoryViewer::form()
{
    memoryViewer d;
    QCOMPARE(d.objectName(), QStringLiteral("transfert"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Sélectionner la/les fiche(s) à télécharger"));
    QVERIFY(!(d.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(d.form()->acceptToutBut->text(), QStringLiteral("Importer tout"));
    QCOMPARE(d.form()->acceptBut->text(), QStringLiteral("Importer la sélection"));
    QCOMPARE(d.form()->deleteBut->text(), QStringLiteral("Supprimer"));
    QVERIFY(d.form()->acceptToutBut->isDefault());
    d.activateBut(false);
    d.activateButTout(false);
    d.activateButDelete(true);
    // The buttons have no visible window here, so isHidden is the test that shows what the calls
    // changed.
    QVERIFY(d.form()->acceptBut->isHidden() && d.form()->acceptToutBut->isHidden());
    QVERIFY(!d.form()->deleteBut->isHidden());
}

void TestMemoryViewer::toolTipsArePlainText()
{
    Filled f({"1$<b>Dr</b> Roux & <img src=x>"});
    // The dialog has to be on screen, as a tool tip belongs to a visible widget.
    f.dialog->show();
    QToolButton* tile = f.tiles[0].get();
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), tile->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(tile, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    // Qt shows a tool tip that looks like HTML as rich text. The name is therefore escaped before
    // display, so that its angle brackets appear as typed and no image tag is acted on.
    QCOMPARE(QToolTip::text(), PlainToolTips::html(tile->toolTip()));
    QVERIFY(QToolTip::text().contains("&lt;b&gt;Dr&lt;/b&gt; Roux &amp; &lt;img"));
    // The filter still reads the user's digit from the tool tip itself.
    QCOMPARE(tile->toolTip().left(1), QStringLiteral("1"));
    QToolTip::hideText();
}

QTEST_MAIN(TestMemoryViewer)
#include "tst_memoryviewer.moc"
