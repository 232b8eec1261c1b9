#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// One photo of a mobile-app upload: its name as the app sent it and its bytes.
struct View
{
    View() = default;
    View(const QString& name, const QByteArray& data) : name(name), data(data) {}

    QString name;
    QByteArray data;
};

Q_DECLARE_METATYPE(View)
Q_DECLARE_METATYPE(QList<View>)
