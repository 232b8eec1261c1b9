// One Wi-Fi record (1,540,500 bytes) fetched from the simulated device over loopback and
// stored in the program's own database server. Goal: under 0.5 s. Run from the build tree:
//   bench/devices_bench_wifi
#include <benchserver.h>
#include <simwifidevice.h>
#include <sql_tools.h>
#include <wifi_device.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTcpServer>
#include <QUdpSocket>

#include <cstdio>

namespace {

// Times a fetch from a simulated Wi-Fi device followed by the storing of the received bytes. Both
// ends run in this process and meet on ports that main picks and writes to the settings. The
// simulated device must hold its record and be listening before the benchmarks start. requestFiche
// leaves its bytes in receivedData, which grab_fiche then stores, so the two calls must stay in
// this order.
DbFixture* g_fx = nullptr;
wifi_device* g_wifi = nullptr;

void BM_FetchAndStore(benchmark::State& state)
{
    for (auto _ : state) {
        if (!g_wifi->requestFiche(1, true)) {
            state.SkipWithError("the record did not arrive whole");
            // Leaves the loop instead of returning, so the clearing of the table below still runs
            // after a failure.
            break;
        }
        if (g_wifi->grab_fiche(0, 1, 501, QStringLiteral("Cabinet"), 101, g_wifi->receivedData) == 0) {
            state.SkipWithError("the record was not stored");
            break;
        }
    }
    g_fx->clearLocal({"fiche"});
}
BENCHMARK(BM_FetchAndStore)->Unit(benchmark::kMillisecond)->Iterations(10);

// Binding to port 0 lets the system choose an unused port. The socket closes on return, which
// frees the number for the simulated device. TCP and UDP have separate port ranges, hence the
// flag.
quint16 freePort(bool tcp)
{
    if (tcp) {
        QTcpServer s;
        s.listen(QHostAddress(QHostAddress::LocalHost), 0);
        return s.serverPort();
    }
    QUdpSocket s;
    s.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return s.localPort();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchServer server;
    if (!server.ok())
        return 1;
    DbFixture& fx = server.fx();
    const quint16 command = freePort(false), answer = freePort(false), data = freePort(true);
    QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    settings.setValue(wifi_device::SETTING_TARGET, QStringLiteral("127.0.0.1"));
    settings.setValue(wifi_device::SETTING_COMMAND_PORT, command);
    settings.setValue(wifi_device::SETTING_ANSWER_PORT, answer);
    settings.setValue(wifi_device::SETTING_DATA_PORT, data);
    // Writes the ports out before the device object is created and used.
    settings.sync();
    SimWifiDevice sim;
    sim.devices.first().records[0] = SimRecord::synthetic(1, true);
    if (!sim.start(command, answer, data)) {
        std::fprintf(stderr, "the simulated device cannot listen\n");
        return 1;
    }
    SQL_tools sql;
    wifi_device wifi(&sql);
    wifi.stringDevice = QStringLiteral("127.0.0.2;") + sim.devices.first().identifier;
    g_fx = &fx;
    g_wifi = &wifi;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
