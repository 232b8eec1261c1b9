#pragma once

#include <QCommandLinkButton>

// One user of the user page; a click sends the user's local id.
class userButton : public QCommandLinkButton
{
    Q_OBJECT
public:
    userButton();
    ~userButton() override;

    void setuserId(uint id) { user_id = id; }
    uint getuserId() const { return user_id; }

    uint user_id = 0;

signals:
    void sendId(uint id);

public slots:
    void signalActivator();
};
