#pragma once

#include <QByteArray>
#include <QStringList>
#include <QWidget>

class Ui_adjointe;

// Order form of a removable prosthesis: appliance, teeth, alloy, occlusion, PEI, appointment
// texts and decontamination, written into the order list (form code "2" or "22").
class adjointe : public QWidget
{
    Q_OBJECT
public:
    explicit adjointe(QWidget* parent = nullptr);
    ~adjointe() override;

    bool isReadyToSend();
    void hideForPrint();

    Ui_adjointe* form() const { return ui; }

signals:
    void sendCommandeChange(QByteArray commande);

public slots:
    void initialized();
    void resineChange(int state);
    void OcclFortC();
    void OcclMoyenC();
    void OcclFaibleC();
    void provChange(int state);
    void metalChange(int state);
    void centreplaChange(int state);
    void PEIplaChange(int state);
    void comboTypeDentsChange(int num);
    void comboAlliageChange(int num);
    QStringList toStringList();
    void fromStringList(QStringList commande);
    void commandeChange();
    void setComplete();
    void setMinimum();

private:
    Ui_adjointe* ui;
};
