#pragma once

#include <QMap>
#include <QString>
#include <QTimer>
#include <QWidget>

class QStackedWidget;
class ScrollText;
namespace Ui {
class messenger;
}

// Message panel of the main page: non-blocking notices, one at a time (icon and one-line
// text), rotated every 10 s; a left click removes the shown notice. Page 0 of the stack is an
// empty placeholder; every further page is one notice whose text widget is named after the
// notice's type, so that a whole kind of notice can be withdrawn at once.
class messenger : public QWidget
{
    Q_OBJECT
public:
    explicit messenger(QWidget* parent = nullptr);
    ~messenger() override;

    enum Type { Root = 0, Aucun = 1, Maj = 2, FicheTime = 4, MajTeintier = 5, TransfertFiche = 6 };

public slots:
    void addMessage(QString message, int numType);
    void addMessageWarning(QString message, int numType);
    void messageSwitcher();
    void deleteMessages();
    void deleteMessagesType(int numType);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void post(const QString& message, int numType, bool warning);
    ScrollText* textOf(int page) const;
    QStackedWidget* stack() const;

    Ui::messenger* ui;
    QMap<int, QString> messageTypes;
    QTimer timer;
    qint32 timerInterval = 10000;
    qint32 maxPages = 50;
};
