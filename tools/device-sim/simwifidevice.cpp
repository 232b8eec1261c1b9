/*
 * Simulates measuring devices for a program under test, on the loopback interface. start() binds
 * one UDP socket shared by the whole device list; readDatagrams() logs what arrives and hands it
 * to handle(), which answers discovery by UDP or builds a block from a device's records. The block
 * then passes to sendBlock(), which opens a TCP connection from the device's address. Fault
 * settings and their counters steer both steps, and held blocks wait in m_held until the next
 * command.
 */
#include "simwifidevice.h"

#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

SimWifiDevice::SimWifiDevice(QObject* parent) : QObject(parent) {}

SimWifiDevice::~SimWifiDevice()
{
    // These sockets are created without a parent, so the QObject tree does not free them; this
    // list is their only owner.
    qDeleteAll(m_silent);
}

bool SimWifiDevice::start(quint16 commandPort, quint16 answerPort, quint16 dataPort)
{
    // A second start() drops the former socket along with its binding and connection. Faults,
    // counters and held blocks carry over.
    delete m_socket;
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress::LocalHost, commandPort))
        return false;
    m_answerPort = answerPort;
    m_dataPort = dataPort;
    connect(m_socket, &QUdpSocket::readyRead, this, &SimWifiDevice::readDatagrams);
    return true;
}

quint16 SimWifiDevice::commandPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

void SimWifiDevice::setFault(const QString& kind, Fault fault, QSet<int> occurrences)
{
    m_faults[kind] = qMakePair(fault, occurrences);
}

QList<QByteArray> SimWifiDevice::commands() const
{
    QList<QByteArray> c;
    for (const QByteArray& r : received)
        if (r != "Chromalyne Identification")
            c << r;
    return c;
}

QByteArray SimWifiDevice::recordList(const Device& d)
{
    QByteArray list;
    for (const SimRecord& r : d.records)
        list += r.listEntry();
    // The tail takes 480 + 4 x 25 + 99 + 1 = 680 bytes. A 5,000-byte list therefore needs 4,320
    // from the records, 108 for each of 40.
    list += QByteArray(480, '\0');
    for (const QString& u : d.users) {
        // Cut first, so the padding count cannot go negative: "Anna" gets 21 zeros, while a name
        // of 25 characters or more gets no terminating zero.
        QByteArray f = u.toLatin1().left(25);
        list += f + QByteArray(25 - f.size(), '\0');
    }
    list += QByteArray(99, '\0');
    list += d.onHomeScreen ? '\0' : '\1';
    return list;
}

SimWifiDevice::Device* SimWifiDevice::find(const QString& identifier)
{
    for (Device& d : devices)
        if (d.identifier == identifier)
            return &d;
    return nullptr;
}

void SimWifiDevice::readDatagrams()
{
    // One readyRead may stand for several datagrams, so the queue is drained.
    while (m_socket->hasPendingDatagrams()) {
        const QByteArray text = m_socket->receiveDatagram().data();
        received << text;
        handle(text);
    }
}

void SimWifiDevice::handle(const QByteArray& text)
{
    if (text == "Chromalyne Identification") {
        QUdpSocket out;
        if (sendWrongDatagram)
            out.writeDatagram("Bonjour", QHostAddress::LocalHost, m_answerPort);
        for (int i = 0; i < devices.size(); ++i) {
            const Device& d = devices[i];
            QUdpSocket from;
            // Binding to the device's address makes it the sender address the receiver sees; port
            // 0 takes a free one.
            from.bind(d.address, 0);
            QByteArray answer = "Hello Chromalyne;" + d.identifier.toLatin1();
            if (i == 0 && answerWithoutDollar)
                answer.replace('$', '-');
            answer += d.payloadTail.toLatin1();
            for (int n = 0; n < (answerTwice ? 2 : 1); ++n)
                from.writeDatagram(answer, QHostAddress::LocalHost, m_answerPort);
        }
        return;
    }
    // Emitted before the text is parsed, so a directly connected slot can still set the fault for
    // this very command.
    emit commandReceived(text);
    // What was held back goes out now, ahead of this command's answer.
    const QList<QPair<QHostAddress, QByteArray>> held = m_held;
    // Emptied first, so a block this command holds back waits for the next one.
    m_held.clear();
    for (const auto& h : held)
        sendBlock(h.first, h.second, Fault::None);
    // "Chromalyne <Kind>;<identifier>[;<letter>]"
    if (!text.startsWith("Chromalyne "))
        return;
    const QString command = QString::fromLatin1(text.mid(11));
    const QStringList parts = command.split(QLatin1Char(';'));
    QString kind = parts.value(0);
    Device* d = find(parts.value(1));
    if (!d)
        return;
    // The letter counts from 'A' = 0: 'B' is slot 1, stored at records[0], and 'i' (105) is slot
    // 40. A missing letter gives 0, which the record commands treat as no slot.
    const int slot = parts.size() > 2 && !parts[2].isEmpty() ? parts[2].at(0).unicode() - 65 : 0;
    const QString faultKind =
        kind == QLatin1String("GetFicheIntensity") ? QStringLiteral("GetFiche") : kind;
    // Both record requests share one counter: GetFiche then GetFicheIntensity count 1 and 2, so a
    // "GetFiche" fault for {2} hits the second.
    const int seen = ++m_seen[faultKind];
    Fault fault = Fault::None;
    if (m_faults.contains(faultKind)) {
        const auto& f = m_faults[faultKind];
        if (f.second.isEmpty() || f.second.contains(seen))
            fault = f.first;
    }
    QByteArray block;
    if (kind == QLatin1String("GetInfosFiches")) {
        block = recordList(*d);
    } else if (kind == QLatin1String("GetFiche") || kind == QLatin1String("GetFicheIntensity")) {
        if (slot < 1 || slot > 40 || d->records[slot - 1].isEmpty())
            return;
        int served = slot;
        if (fault == Fault::OtherSlot) {
            for (int i = 1; i < 40; ++i) {
                // Wraps past the end: from slot 40 the first candidate is (39 + 1) % 40 + 1 = 1.
                // With no other occupied slot, the requested record is served.
                const int other = (slot - 1 + i) % 40 + 1;
                if (!d->records[other - 1].isEmpty()) {
                    served = other;
                    break;
                }
            }
            fault = Fault::None;
        }
        block = d->records[served - 1].wifiBlock();
    } else if (kind == QLatin1String("DeleteFiche")) {
        block = QByteArray(250, '\0');
        // The record goes now, before any answer leaves, so a fault that stops the connection does
        // not bring it back. An empty slot gets the block without the six acknowledgement bytes.
        if (slot >= 1 && slot <= 40 && !d->records[slot - 1].isEmpty() && fault != Fault::NoAck) {
            d->records[slot - 1] = SimRecord();
            block.replace(100, 6, QByteArray(6, '\x06'));
        }
        if (fault == Fault::AckLost)
            return;
        if (fault == Fault::NoAck)
            fault = Fault::None;
    } else {
        return;
    }
    // Copied because the answer leaves from a later timer event, when d may no longer be valid.
    const QHostAddress from = d->address;
    if (fault == Fault::Late || fault == Fault::TwiceLate) {
        m_held << qMakePair(from, block);
        if (fault == Fault::Late)
            return;
        fault = Fault::None;
    }
    // The device answers a moment later, as a real one does once the command went through.
    QTimer::singleShot(5, this, [this, from, block, fault] { sendBlock(from, block, fault); });
}

void SimWifiDevice::sendBlock(const QHostAddress& from, const QByteArray& block, Fault fault)
{
    if (fault == Fault::NoConnection)
        return;
    // Blocks for up to 3 seconds. The caller owns the returned socket, which has no parent; null
    // means the connection failed.
    auto connectFrom = [this](const QHostAddress& source) {
        auto* s = new QTcpSocket;
        s->bind(source, 0);
        s->connectToHost(QHostAddress::LocalHost, m_dataPort);
        if (!s->waitForConnected(3000)) {
            delete s;
            return static_cast<QTcpSocket*>(nullptr);
        }
        return s;
    };
    if (fault == Fault::SecondSource) {
        if (QTcpSocket* other = connectFrom(secondSource)) {
            other->write(block);
            other->waitForBytesWritten(3000);
            other->disconnectFromHost();
            other->deleteLater();
        }
    }
    // Passing None ends the recursion after one level; blocksSent rises by two when both
    // connections succeed.
    if (fault == Fault::Twice)
        sendBlock(from, block, Fault::None);
    QTcpSocket* s = connectFrom(from);
    if (!s)
        return;
    // Counts connections rather than bytes: a silent one is included, a failed one or the second
    // source's is not.
    ++blocksSent;
    if (fault == Fault::Silent) {
        m_silent << s;
        return;
    }
    QByteArray data = block;
    if (fault == Fault::Short)
        data.chop(1);
    if (fault == Fault::Long)
        data.append('\0');
    s->write(data);
    s->disconnectFromHost(); // closes once everything is written
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
}
