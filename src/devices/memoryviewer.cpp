/*
 * Builds the modal dialog that lists the caller's tiles, filters them by device user and ends with
 * a code telling which button closed it. setupUi() creates the widgets, then the constructor puts
 * a flow layout in the scroll area and wires the buttons. The tiles' own check marks are the
 * selection: butCheck() and userChanged() set the button states from the tiles, and the caller
 * reads the marks after exec(). Tool tips carry the user digit for the filter and are displayed
 * through PlainToolTips.
 */
#include "memoryviewer.h"

#include "flowlayout.h"

#include <resources_init.h>

#include <QComboBox>
#include <QCommandLinkButton>
#include <QGridLayout>
#include <QHelpEvent>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>

void initDeviceIcons()
{
    // Resources linked from a static library have to be registered explicitly; the constructor
    // does so before it loads the window icon.
    Q_INIT_RESOURCE(device_icons);
    // The question boxes' window icon is one of the shared pictures.
    chromalyneInitResources();
}

void Ui_memoryViewer::setupUi(QDialog* memoryViewer)
{
    if (memoryViewer->objectName().isEmpty())
        memoryViewer->setObjectName(QStringLiteral("memoryViewer"));
    memoryViewer->resize(534, 300);
    memoryViewer->setMinimumSize(QSize(500, 300));
    memoryViewer->setStyleSheet(QStringLiteral("QWidget {background: rgb(93,93,93);}\n"
                                               "QPushButton:!hover{ border:none; }"));
    gridLayout = new QGridLayout(memoryViewer);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    comboBox = new QComboBox(memoryViewer);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    // The item index is the user number the filter compares, 0 standing for all users.
    // retranslateUi() fills in the texts, so the items must exist first.
    for (int i = 0; i < 5; ++i)
        comboBox->addItem(QString());
    comboBox->setStyleSheet(QStringLiteral(
        "QComboBox {border: 2px solid; background-color: rgb(4,174,209); border-radius: 5px; "
        "padding-left: 5px; color: black;}\n"
        "QComboBox QAbstractItemView {background: white; color: black;}"));
    gridLayout->addWidget(comboBox, 0, 0, 1, 3);

    scrollArea = new QScrollArea(memoryViewer);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setStyleSheet(QString());
    scrollArea->setWidgetResizable(true);
    scroll = new QWidget();
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setGeometry(QRect(0, 0, 514, 208));
    scrollArea->setWidget(scroll);
    gridLayout->addWidget(scrollArea, 1, 0, 1, 3);

    QFont font(QStringLiteral("Segoe UI"), 8);
    auto makeButton = [&](const char* name, int column) {
        auto* b = new QCommandLinkButton(memoryViewer);
        b->setObjectName(QString::fromLatin1(name));
        b->setFont(font);
        b->setAutoFillBackground(false);
        b->setStyleSheet(QStringLiteral("color: white;"));
        b->setCheckable(true);
        gridLayout->addWidget(b, 2, column, 1, 1);
        return b;
    };
    acceptToutBut = makeButton("acceptToutBut", 0);
    acceptToutBut->setDefault(true);
    acceptBut = makeButton("acceptBut", 1);
    deleteBut = makeButton("deleteBut", 2);

    QWidget::setTabOrder(comboBox, scrollArea);
    QWidget::setTabOrder(scrollArea, acceptToutBut);
    QWidget::setTabOrder(acceptToutBut, acceptBut);
    QWidget::setTabOrder(acceptBut, deleteBut);

    retranslateUi(memoryViewer);
}

// Running this again puts the default user names back over those given to setUsersNames(), and
// "Dialog" over the window title, so both have to be set afterwards.
void Ui_memoryViewer::retranslateUi(QDialog* memoryViewer)
{
    memoryViewer->setWindowTitle(QDialog::tr("Dialog"));
    comboBox->setItemText(0, QDialog::tr("Tous les utilisateurs"));
    comboBox->setItemText(1, QDialog::tr("Utilisateur 1"));
    comboBox->setItemText(2, QDialog::tr("Utilisateur 2"));
    comboBox->setItemText(3, QDialog::tr("Utilisateur 3"));
    comboBox->setItemText(4, QDialog::tr("Utilisateur 4"));
    acceptToutBut->setText(QDialog::tr("Importer tout"));
    acceptBut->setText(QDialog::tr("Importer la sélection"));
    deleteBut->setText(QDialog::tr("Supprimer"));
}

bool PlainToolTips::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->toolTip().isEmpty())
        return false;
    // Device texts: shown as they are, never read as markup.
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), html(w->toolTip()), w);
    // Stops the event here; passed on, it would let Qt show the raw text and interpret tags in it.
    return true;
}

QString PlainToolTips::html(const QString& text)
{
    // Escapes markup characters, so a name containing a less-than sign appears literally, while
    // long text still wraps.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

memoryViewer::memoryViewer(QWidget* parent) : QDialog(parent), ui(new Ui_memoryViewer)
{
    initDeviceIcons();
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setObjectName(QStringLiteral("transfert"));
    setWindowTitle(tr("Sélectionner la/les fiche(s) à télécharger"));
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/icon-hw.png")));
    flow = new FlowLayout(ui->scroll, -1, -1, -1);
    connect(ui->deleteBut, &QCommandLinkButton::clicked, this, &memoryViewer::acceptDelete);
    connect(ui->acceptBut, &QCommandLinkButton::clicked, this, &memoryViewer::acceptVal);
    connect(ui->acceptToutBut, &QCommandLinkButton::clicked, this, &memoryViewer::acceptValTout);
    connect(ui->comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &memoryViewer::userChanged);
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
}

memoryViewer::~memoryViewer()
{
    // Frees only the holder of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

// The layout makes the tile a child of the scroll widget, so a caller that owns the tile must
// destroy it before the dialog.
void memoryViewer::addButton(QToolButton* tile)
{
    tile->installEventFilter(&plainTips);
    flow->addWidget(tile);
}

void memoryViewer::setUsersNames(QString user1, QString user2, QString user3, QString user4)
{
    const QString names[4] = {user1, user2, user3, user4};
    for (int i = 0; i < 4; ++i) {
        // An empty name keeps the default text. The filter goes by index, so two users may share a
        // name.
        if (!names[i].isEmpty())
            ui->comboBox->setItemText(i + 1, names[i]);
    }
}

QToolButton* memoryViewer::tileAt(int index) const
{
    QLayoutItem* item = flow->itemAt(index);
    return item ? qobject_cast<QToolButton*>(item->widget()) : nullptr;
}

int memoryViewer::userOf(const QToolButton* tile)
{
    const QString tip = tile->toolTip();
    if (tip.isEmpty())
        return 0;
    const QChar c = tip.at(0);
    // "2$Cabinet" gives 2; a first character other than 0 to 9 gives 0, and such a tile shows only
    // under all users.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : 0;
}

void memoryViewer::butCheck()
{
    int checked = 0;
    for (int i = 0; i < flow->count(); ++i) {
        QToolButton* t = tileAt(i);
        if (t && t->isChecked())
            ++checked;
    }
    // With no tile checked, import-all is enabled and import-selection is not; one checked tile
    // swaps them.
    ui->acceptBut->setEnabled(checked > 0);
    ui->acceptToutBut->setEnabled(checked == 0);
}

void memoryViewer::activateBut(bool b)
{
    ui->acceptBut->setVisible(b);
}

void memoryViewer::activateButTout(bool b)
{
    ui->acceptToutBut->setVisible(b);
}

void memoryViewer::activateButDelete(bool b)
{
    ui->deleteBut->setVisible(b);
}

void memoryViewer::userChanged(int numUser)
{
    const int n = flow->count();
    for (int i = 0; i < n; ++i) {
        if (QToolButton* t = tileAt(i))
            t->setChecked(false);
    }
    bool anyShown = false;
    for (int i = 0; i < n; ++i) {
        QToolButton* t = tileAt(i);
        if (!t)
            continue;
        // Entry 0 shows every tile, entry 2 just those whose tool tip starts with 2.
        const bool show = numUser == 0 || userOf(t) == numUser;
        t->setHidden(!show);
        anyShown = anyShown || show;
    }
    // setChecked() does not emit clicked(), so butCheck() has not run and both buttons are set
    // here.
    ui->acceptToutBut->setEnabled(anyShown);
    ui->acceptBut->setEnabled(false);
}

void memoryViewer::acceptVal()
{
    done(ImportSelection);
}

void memoryViewer::acceptValTout()
{
    // Marks the shown tiles before closing, because the caller reads the marks: with user 2
    // selected, just that user's tiles are added. Tiles merely scrolled out of view are not hidden
    // and are included.
    for (int i = 0; i < flow->count(); ++i) {
        QToolButton* t = tileAt(i);
        if (t && !t->isHidden())
            t->setChecked(true);
    }
    done(ImportAll);
}

void memoryViewer::acceptDelete()
{
    // butCheck() does not govern the delete button, so this code can arrive with no tile checked.
    done(Delete);
}
