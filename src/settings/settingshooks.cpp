#include "settingshooks.h"

#include <QDebug>

namespace SettingsHooks {

std::function<int(societe*)> setSocieteAddress;

int societeAddress(societe* company)
{
    if (!setSocieteAddress) {
        qWarning() << "Settings : the company address dialog is not available";
        return 0;
    }
    return setSocieteAddress(company);
}

} // namespace SettingsHooks
