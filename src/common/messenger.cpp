/*
 * Keeps the notices as pages of a stacked widget and walks through them on a timer. Both add slots
 * go through post(), which shows the page that already has the same text or appends a new one, and
 * restarts the timer so that the notice just shown gets a full period. messageSwitcher() then
 * cycles from page 1 to the last. Removal takes a page out of the stack at once, so counts and
 * indexes are right immediately, while the widget itself is deleted later.
 */
#include "messenger.h"

#include "scrolltext.h"
#include "ui_messenger.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QStackedWidget>

messenger::messenger(QWidget* parent) : QWidget(parent), ui(new Ui::messenger), timer(this)
{
    ui->setupUi(this);
    timer.setObjectName(QStringLiteral("rotationTimer"));
    timer.start();
    // Setting the interval of a running timer restarts it with that period, so the zero interval
    // it was started with does not last.
    timer.setInterval(timerInterval);
    // Coarse timers may drift by 5 % of the period; the rotation is a fixed 10 s.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &messenger::messageSwitcher);

    messageTypes.insert(Root, QStringLiteral("root"));
    messageTypes.insert(Aucun, QStringLiteral("aucun"));
    messageTypes.insert(Maj, QStringLiteral("maj"));
    messageTypes.insert(FicheTime, QStringLiteral("ficheTime"));
    messageTypes.insert(MajTeintier, QStringLiteral("majTeintier"));
    messageTypes.insert(TransfertFiche, QStringLiteral("transfertFiche"));
}

messenger::~messenger()
{
    delete ui;
}

QStackedWidget* messenger::stack() const
{
    return ui->stackedWidget;
}

// Null for an index outside the stack and for the placeholder, a plain QLabel with no ScrollText
// inside; callers test the result before using it.
ScrollText* messenger::textOf(int page) const
{
    QWidget* w = stack()->widget(page);
    return w ? w->findChild<ScrollText*>() : nullptr;
}

void messenger::addMessage(QString message, int numType)
{
    post(message, numType, false);
}

void messenger::addMessageWarning(QString message, int numType)
{
    post(message, numType, true);
}

void messenger::post(const QString& message, int numType, bool warning)
{
    // The count includes the placeholder, so maxPages = 50 allows 50 notices: at count 50 one more
    // is added, at 51 none.
    QStackedWidget* sw = stack();
    // A full panel drops the notice, even one whose text is already shown.
    if (sw->count() > maxPages)
        return;

    // The last click and deleteMessages() empty the stack completely, so the placeholder is made
    // again here; the loops over notices rely on it being at index 0.
    if (sw->count() == 0) {
        auto* root = new QLabel;
        root->setObjectName(messageTypes.value(Root));
        root->resize(0, 0);
        root->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        sw->addWidget(root);
        sw->setCurrentIndex(0);
    }

    // Identical texts share one page, whatever their type and kind.
    for (int i = 1; i < sw->count(); ++i) {
        ScrollText* st = textOf(i);
        if (st && st->text() == message) {
            sw->setCurrentIndex(i);
            timer.start();
            return;
        }
    }

    auto* page = new QWidget;
    page->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    QString iconPath = QStringLiteral(":/Icon/icon/infoMini.png");
    if (warning)
        iconPath = numType == FicheTime ? QStringLiteral(":/Icon/icon/temps_limite.png")
                                        : QStringLiteral(":/Icon/icon/warning.png");
    auto* icon = new QLabel(page);
    const QPixmap pm(iconPath);
    if (!pm.isNull())
        icon->setPixmap(pm.scaled(25, 25, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(icon);

    auto* text = new ScrollText(page);
    text->setText(message);
    text->setStyleSheet(warning ? QStringLiteral("QWidget{ color: orangered;}")
                                : QStringLiteral("QWidget{ color: white;}"));
    // The text takes the width the icon leaves; its height hint is ignored, so a notice does not
    // stretch the panel.
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // deleteMessagesType() finds the page by this name. Numbers absent from messageTypes, such as
    // 3, share the empty name and are withdrawn together.
    text->setObjectName(messageTypes.value(numType));
    layout->addWidget(text);

    sw->addWidget(page);
    sw->setCurrentWidget(page);
    timer.start();
}

void messenger::messageSwitcher()
{
    QStackedWidget* sw = stack();
    if (sw->count() <= 1)
        return;
    // With a single notice the count is 2 and the index already 1, so the same page is set again.
    if (sw->currentIndex() == sw->count() - 1)
        sw->setCurrentIndex(1); // the placeholder is skipped
    else
        sw->setCurrentIndex(sw->currentIndex() + 1);
}

void messenger::mousePressEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    QStackedWidget* sw = stack();
    // Pages are removed now and deleted once the event is handled: the press may have come
    // through one of their children.
    if (sw->count() > 2) {
        QWidget* page = sw->currentWidget();
        sw->removeWidget(page);
        page->deleteLater();
        // The newest remaining notice is shown, not the next one: a click on the first of three
        // brings up the third.
        sw->setCurrentIndex(sw->count() - 1);
    } else {
        for (int i = sw->count() - 1; i >= 0; --i) {
            QWidget* page = sw->widget(i);
            sw->removeWidget(page);
            page->deleteLater();
        }
    }
}

void messenger::deleteMessagesType(int numType)
{
    QStackedWidget* sw = stack();
    const QString name = messageTypes.value(numType);
    // Going down keeps the indexes still to visit valid, since removing a page shifts those above
    // it. Stopping at 1 spares the placeholder.
    for (int i = sw->count() - 1; i >= 1; --i) {
        ScrollText* st = textOf(i);
        if (st && st->objectName() == name) {
            QWidget* page = sw->widget(i);
            sw->removeWidget(page);
            page->deleteLater();
        }
    }
}

void messenger::deleteMessages()
{
    QStackedWidget* sw = stack();
    for (int i = sw->count() - 1; i >= 0; --i) {
        QWidget* page = sw->widget(i);
        sw->removeWidget(page);
        page->deleteLater();
    }
}
