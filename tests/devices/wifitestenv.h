#pragma once

#include <simwifidevice.h>
#include <wifi_device.h>

#include <memory>

#include <QSettings>
#include <QTcpServer>
#include <QUdpSocket>

// Free loopback ports for the Wi-Fi link and its simulated devices, written into the
// program's settings (the test's own HOME) so that nothing leaves 127.0.0.1.
struct WifiPorts
{
    quint16 command = 0;
    quint16 answer = 0;
    quint16 data = 0;

    static quint16 freeUdp()
    {
        QUdpSocket s;
        s.bind(QHostAddress(QHostAddress::LocalHost), 0);
        return s.localPort();
    }
    static quint16 freeTcp()
    {
        QTcpServer s;
        s.listen(QHostAddress::Any, 0); // the scope the link listens on
        return s.serverPort();
    }
    static WifiPorts pick()
    {
        WifiPorts p;
        p.command = freeUdp();
        p.answer = freeUdp();
        p.data = freeTcp();
        QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
        settings.setValue(wifi_device::SETTING_TARGET, QStringLiteral("127.0.0.1"));
        settings.setValue(wifi_device::SETTING_COMMAND_PORT, p.command);
        settings.setValue(wifi_device::SETTING_ANSWER_PORT, p.answer);
        settings.setValue(wifi_device::SETTING_DATA_PORT, p.data);
        return p;
    }
};

// Picks the ports, starts the simulator on them and makes the link; picks again when another
// process took a port in between (tests run side by side).
inline bool startWifi(SimWifiDevice& sim, std::unique_ptr<wifi_device>& wifi, SQL_tools* tools,
                      WifiPorts* chosen = nullptr)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        wifi.reset();
        const WifiPorts ports = WifiPorts::pick();
        if (!sim.start(ports.command, ports.answer, ports.data))
            continue;
        wifi = std::make_unique<wifi_device>(tools);
        if (!wifi->isListening())
            continue;
        if (chosen)
            *chosen = ports;
        return true;
    }
    return false;
}
