// A measuring device on Wi-Fi, played on this machine for trying the program by hand:
//   chromalyne-device-sim [--records N] [--format both|new|old] [--configure]
//                         [--command-port P] [--answer-port P] [--data-port P]
//                         [--fault COMMAND:FAULT[:N,M...]]...
// It serves N simulated measurements of teeth (by default both record formats in turn; the
// comparator takes only the newer one): a few patients, the first one measured twice, so that
// the comparator has two acquisitions of one tooth to compare. It plays a device at 127.0.0.2 and
// prints the settings that point the program at it; --configure writes them into the program's
// settings.
#include "simwifidevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMap>
#include <QSettings>
#include <QTextStream>

namespace {

// The faults a person can ask for, by name.
const QMap<QString, SimWifiDevice::Fault>& faultNames()
{
    using F = SimWifiDevice::Fault;
    // Built on the first call and shared after that, so the returned reference stays valid for the
    // whole run. The keys must be lower case, because applyFault lowers the typed name before it
    // looks here; a key with a capital would never match.
    static const QMap<QString, F> names{
        {QStringLiteral("short"), F::Short},
        {QStringLiteral("long"), F::Long},
        {QStringLiteral("silent"), F::Silent},
        {QStringLiteral("noconnection"), F::NoConnection},
        {QStringLiteral("secondsource"), F::SecondSource},
        {QStringLiteral("refuse"), F::NoAck},
        {QStringLiteral("acklost"), F::AckLost},
        {QStringLiteral("late"), F::Late},
        {QStringLiteral("twice"), F::Twice},
        {QStringLiteral("twicelate"), F::TwiceLate},
        {QStringLiteral("otherslot"), F::OtherSlot},
    };
    return names;
}

// "GetFiche:late:2,3" -> the fault for the 2nd and 3rd record fetch; false when malformed.
bool applyFault(SimWifiDevice& sim, const QString& option)
{
    // Empty parts are kept here: "GetFiche:late:2,3" gives "GetFiche", "late" and "2,3", while
    // "GetFiche:late:" gives three parts with the last one empty.
    const QStringList parts = option.split(QLatin1Char(':'));
    // Compared with their exact case, unlike the fault names: "GetFiche:LATE" is accepted,
    // "getfiche:late" is not.
    static const QStringList commands{QStringLiteral("GetInfosFiches"), QStringLiteral("GetFiche"),
                                      QStringLiteral("DeleteFiche")};
    // The count is tested first, so that parts[0] and parts[1] exist when the later conditions
    // read them.
    if (parts.size() < 2 || parts.size() > 3 || !commands.contains(parts[0])
        || !faultNames().contains(parts[1].toLower()))
        return false;
    // Left empty, the set stands for every occurrence of the command. That is the case for
    // "GetFiche:late" and also for "GetFiche:late:", whose empty list adds nothing.
    QSet<int> occurrences;
    if (parts.size() == 3) {
        // Stray commas are skipped and repeats merge in the set: "2,,3,2" gives 2 and 3.
        for (const QString& n : parts[2].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int v = n.toInt(&ok);
            // Occurrences count from 1, so 0 is refused like text that is not a number. One bad
            // entry rejects the whole option.
            if (!ok || v < 1)
                return false;
            occurrences.insert(v);
        }
    }
    // Reached only once the whole option has been read, so a malformed one such as
    // "GetFiche:late:2,x" leaves the simulator as it was.
    sim.setFault(parts[0], faultNames().value(parts[1].toLower()), occurrences);
    return true;
}

} // namespace

// Reads the options, fills the device with records and faults, starts it, then hands over to the
// event loop. The device is complete before it starts, so the first command already meets the
// requested records and faults. Exit code 2 means a wrong option value, 1 that the device could
// not start.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("chromalyne-device-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated Chromalyne device on Wi-Fi (loopback)"));
    parser.addHelpOption();
    QCommandLineOption records(QStringLiteral("records"),
                               QStringLiteral("Measurements in memory (1-40)."),
                               QStringLiteral("n"), QStringLiteral("3"));
    QCommandLineOption format(QStringLiteral("format"),
                              QStringLiteral("Record format: both (in turn), new or old."),
                              QStringLiteral("format"), QStringLiteral("both"));
    QCommandLineOption configure(
        QStringLiteral("configure"),
        QStringLiteral("Write the settings that point the program at this device."));
    QCommandLineOption commandPort(QStringLiteral("command-port"), QStringLiteral("Command port."),
                                   QStringLiteral("port"), QStringLiteral("65000"));
    QCommandLineOption answerPort(QStringLiteral("answer-port"),
                                  QStringLiteral("Discovery answer port."), QStringLiteral("port"),
                                  QStringLiteral("65001"));
    QCommandLineOption dataPort(QStringLiteral("data-port"),
                                QStringLiteral("The program's data port."), QStringLiteral("port"),
                                QStringLiteral("65002"));
    QCommandLineOption fault(
        QStringLiteral("fault"),
        QStringLiteral("A fault for a command (GetInfosFiches, GetFiche, DeleteFiche), on the "
                       "given occurrences (1-based, all when left out): short, long, silent, "
                       "noconnection, secondsource, refuse, acklost, late, twice, twicelate, "
                       "otherslot. Example: GetFiche:late:2. May be repeated."),
        QStringLiteral("command:fault[:n,m]"));
    parser.addOptions({records, format, configure, commandPort, answerPort, dataPort, fault});
    // Ends the process itself on --help or an unknown option, so the code below only checks the
    // values.
    parser.process(app);
    const QString formats = parser.value(format);
    if (formats != QLatin1String("both") && formats != QLatin1String("new")
        && formats != QLatin1String("old")) {
        QTextStream(stderr) << "--format takes both, new or old\n";
        return 2;
    }

    // Text that is not a number reads as 0 and is raised to 1; 100 is lowered to 40.
    const int count = qBound(1, parser.value(records).toInt(), 40);
    const quint16 cmd = static_cast<quint16>(parser.value(commandPort).toUInt());
    const quint16 answer = static_cast<quint16>(parser.value(answerPort).toUInt());
    const quint16 data = static_cast<quint16>(parser.value(dataPort).toUInt());

    SimWifiDevice sim;
    // A reference into the simulator's own list, still read for the messages after the start: no
    // device may be added or removed in between.
    SimWifiDevice::Device& device = sim.devices.first();
    device.users[0] = QStringLiteral("Dr Martin");
    device.users[1] = QStringLiteral("Dr Roux");
    for (int i = 0; i < count; ++i) {
        // With "both", even indexes are new and odd ones old: the default three records come out
        // new, old, new.
        const bool newFormat =
            formats == QLatin1String("both") ? i % 2 == 0 : formats == QLatin1String("new");
        SimRecord r = SimRecord::demo(i, newFormat);
        // The text starts with the user's position counted from 1, then the name, and must agree
        // with the users set above: record 0 gets "1Dr Martin", record 1 "2Dr Roux".
        r.userText = QString::number(1 + i % 2)
                     + (i % 2 ? QStringLiteral("Dr Roux") : QStringLiteral("Dr Martin"));
        // One minute apart, so that no two records share a time: record 0 is at 9:00, record 39 at
        // 9:39. The hour would move on only from record 60, beyond the present limit of 40.
        r.setTime(2024, 3, 5, 9 + i / 60, i % 60);
        device.records[i] = r;
    }
    for (const QString& f : parser.values(fault)) {
        if (!applyFault(sim, f)) {
            QTextStream(stderr) << "--fault takes COMMAND:FAULT[:N,M...], e.g. GetFiche:late:2\n";
            return 2;
        }
    }
    QTextStream out(stdout);
    // Comes before the settings are written, so a failed start leaves the program's settings
    // untouched.
    if (!sim.start(cmd, answer, data)) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1:" << cmd
                            << " (is another simulator running?)\n";
        return 1;
    }
    if (parser.isSet(configure)) {
        // The names are given in full because the application name set above is the simulator's
        // own, and the settings must be the program's. The values written stay there after the
        // simulator stops.
        QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
        settings.setValue(QStringLiteral("wifiDevice/targetAddress"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("wifiDevice/commandPort"), cmd);
        settings.setValue(QStringLiteral("wifiDevice/answerPort"), answer);
        settings.setValue(QStringLiteral("wifiDevice/dataPort"), data);
        out << "Settings written to " << settings.fileName() << "\n";
    }
    out << "Simulated device \"" << device.identifier << "\" on " << device.address.toString()
        << " with " << count << " measurement(s); commands on 127.0.0.1:" << cmd
        << ", answers to port " << answer << ", blocks to port " << data << ".\n"
        << "Point the program at it (settings \"Tovik\"/\"CHROMALYNE\", or run with --configure):\n"
        << "  wifiDevice/targetAddress=127.0.0.1\n  wifiDevice/commandPort=" << cmd
        << "\n  wifiDevice/answerPort=" << answer << "\n  wifiDevice/dataPort=" << data << "\n"
        << "Then \"Importer prise de teinte\" shows the device tile. Ctrl+C stops the simulator.\n";
    // The stream keeps its text in a buffer and exec() does not return while the simulator runs,
    // so without this the instructions could stay unseen.
    out.flush();
    // Capturing the stream by reference works because it lives in main until exec() returns. Each
    // command is flushed at once, to show as it arrives.
    QObject::connect(&sim, &SimWifiDevice::commandReceived, [&out](const QByteArray& c) {
        out << "<- " << QString::fromLatin1(c) << "\n";
        out.flush();
    });
    return app.exec();
}
