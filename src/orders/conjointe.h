#pragma once

#include <QByteArray>
#include <QStringList>
#include <QWidget>

class Ui_conjointe;

// Order form of a fixed prosthesis: type, alloy, stump and its colour on the minimum page;
// interproximal form, cervical finish, occlusion, contact point, implantology and
// decontamination on the complete page; written into the order list (form code "1" or "11").
class conjointe : public QWidget
{
    Q_OBJECT
public:
    explicit conjointe(QWidget* parent = nullptr);
    ~conjointe() override;

    bool isReadyToSend();
    void hideForPrint();

    Ui_conjointe* form() const { return ui; }

signals:
    void sendCommandeChange(QByteArray commande);

public slots:
    QStringList toStringList();
    void fromStringList(QStringList commande);
    void commandeChange();
    void initialize();
    void setMinimum();
    void setComplete();

    void comboTypeProtChange(int num);
    void comboAlliageChange(int num);
    void comboMoignonChange(int);
    void comboFormeInterChange(int num);
    void comboBandeauChange(int num);
    void ImplantoChange();
    void pilierChange();
    void barreTransChange();
    void OcclFaibleC();
    void OcclMoyenC();
    void OcclFortC();
    void PDCfaibleC();
    void PDCmoyenC();
    void PDCFortC();

private:
    void stumpRule();

    Ui_conjointe* ui;
};
