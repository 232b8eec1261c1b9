#include "fiche.h"

#include "fiche_form.h"

#include <QDataStream>
#include <QDebug>

void fiche::connectOrderForms()
{
}

void fiche::deleteOrderForms()
{
}

void fiche::setCommande()
{
}

void fiche::setCommandeConjointe()
{
}

void fiche::setCommandeAdjointe()
{
}

void fiche::CommandeChange(QByteArray)
{
}

void fiche::setCommandePreviewQualiteA()
{
}

void fiche::setCommandePreviewQualiteB()
{
}

void fiche::setCommandePreviewQualiteC()
{
}

void fiche::setCommandePreviewTransDefaut()
{
}

void fiche::setCommandePreviewTransMoins()
{
}

void fiche::setCommandePreviewTransPlus()
{
}

void fiche::setTrasnlu(bool, bool)
{
}

void fiche::restoreOrderForm()
{
    int code = -1;
    QStringList order;
    if (!typeCommande.isEmpty()) {
        QDataStream in(typeCommande);
        in >> order;
        qInfo().noquote() << QStringLiteral("type commande : ") + order.join(QLatin1Char(','));
        // A list without items carries no form code: it is treated as an unknown code.
        code = order.isEmpty() ? 0 : order.first().toInt();
    }
    switch (code) {
    case 1:
    case 11:
    case -1:
        typeProthese = 0;
        break;
    case 2:
    case 22:
        typeProthese = 1;
        break;
    default:
        break;
    }
}

QImage fiche::getCommandeImage()
{
    return commandeImage;
}
