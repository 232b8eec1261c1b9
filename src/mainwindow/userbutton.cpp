/*
 * Relays the button's release as sendId with the stored id, which is 0 until setuserId is called.
 */
#include "userbutton.h"

userButton::userButton()
{
    connect(this, &QAbstractButton::released, this, &userButton::signalActivator);
}

userButton::~userButton() = default;

void userButton::signalActivator()
{
    emit sendId(user_id);
}
