#pragma once

#include "notice.h"

// The interface's presenter of notices: the program's message box with the notice's icon,
// title and text and one "OK" button, run modally.
class NoticeBoxes : public NoticePresenter
{
public:
    void present(const Notice& notice) override;
};
