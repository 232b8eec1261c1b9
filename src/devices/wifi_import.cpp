/*
 * Fetches the list of records held by the device over Wi-Fi, lets the user tick some, then imports
 * them as cases, deletes them from the device or passes the request on by signal. getListFiche
 * gets the list and drawListFiche acts on the choice, one ticked slot after another. An import
 * checks the fetched record against its list entry, stores it and only then asks for its deletion.
 * The steps share transferStatus: 0 is done, 1 is a request under way, 255 is a failure. The list
 * and the records arrive in receivedData, which the next fetch overwrites.
 */
#include "wifi_device.h"

#include "devicerecord.h"
#include "logtext.h"
#include "memorychoice.h"
#include "memoryviewer.h"
#include "qmessageboxx.h"
#include "sql_tools.h"

#include <QApplication>
#include <QDebug>
#include <QGridLayout>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace {

constexpr int SLOTS = 40;
// Bytes per slot in the list block: index k starts at k * 108, so the last one, index 39, covers
// bytes 4212 to 4319 and ends before the user names at 4800.
constexpr int ENTRY = 108;
constexpr int USERS_OFFSET = 4800;
constexpr int HOME_FLAG = 4999;

// Record block offsets.
constexpr int R_PATIENT = 0;
constexpr int R_FORMAT = 50;
constexpr int R_TOOTH = 51;
// Start of the whole run of time bytes, minute first; blockMatches and decodeRecord pass a pointer
// to it, not a single value.
constexpr int R_MINUTE = 79;
constexpr int R_ALPHA = 250;
// Used only when the format byte is 1; decodeRecord then appends it to the bytes taken at R_ALPHA.
constexpr int R_CALIBRATION = 440;
constexpr int R_PLANES = 500;

// exec() runs its own event loop, so events still reach the program while the box is open. That is
// why m_busy must stay set across the boxes of a listing.
void box(const QString& title, const QString& text)
{
    qmessageboxx b;
    b.setWindowTitle(title);
    b.setText(text);
    b.exec();
}

} // namespace

void wifi_device::getListFiche(QString device, uint fiche, uint user, uint cloudSociete,
                               QString societe, uint cloudUser, bool deletion)
{
    if (m_busy) {
        // One listing at a time: its waits process events, a second click must not start another.
        qDebug() << "Wifi : a listing is already running";
        return;
    }
    // Has to be cleared on each way out of this method, or no later listing could start.
    // drawListFiche may return early without touching it, since control comes back here.
    m_busy = true;
    stringDevice = device;
    idFiche = fiche;
    idUser = user;
    idCloudSociete = cloudSociete;
    nomSociete = societe;
    idCloudUser = cloudUser;
    deleteMode = deletion;
    // Reset so that the 255 test at the end sees only what happened during this run.
    transferStatus = 0;

    const QString identifier = deviceIdentifier(device);
    if (identifier.isEmpty()) {
        box(tr("Problème détecté"), tr("Veuillez renseigner un nom d'appareil dans les paramètres "
                                       "pour une utilisation Wifi."));
        m_busy = false;
        return;
    }
    sendQYCommand(QStringLiteral("Chromalyne GetInfosFiches;") + identifier);
    if (readAnswer(receivedData, LIST_SIZE, sizeIs(LIST_SIZE)))
        drawListFiche(idFiche, deleteMode);
    else
        transferStatus = 255;
    // 255 means that the list did not arrive, or that the last slot handled by drawListFiche ended
    // in failure.
    if (transferStatus == 255)
        box(tr("Erreur"), tr("Problème réseau"));
    m_busy = false;
}

void wifi_device::drawListFiche(uint fiche, bool deletion)
{
    if (receivedData.size() < LIST_SIZE)
        return;
    // A copy, because the record fetches later in this method write their answers into
    // receivedData.
    const QByteArray list = receivedData;
    // A non-zero byte here means that the device has left its home screen; nothing is transferred
    // until the user goes back there.
    if (list.at(HOME_FLAG) != 0) {
        box(tr("Attention"),
            tr("Pour télécharger une/des fiche(s), veuillez retourner à l'écran d'accueil du "
               "Chromalyne™."));
        return;
    }

    devicerecord::ListEntry entries[SLOTS];
    QString users[4];
    // entries is indexed by slot, 0 to 39, while order holds only the occupied slots, oldest
    // first. The ticks in checked are by slot again.
    const QVector<int> order = decodeRecordList(list, users, entries);

    const MemoryMode mode = MemoryChooser::mode(fiche, deletion);
    const bool importMode = mode == MemoryMode::Import;
    const bool prosthesisMode = mode == MemoryMode::Prosthesis;
    const MemoryChoice choice = MemoryChooser::choose(mode, users, entries, order);
    if (choice.nothing) {
        box(tr("Information"), MemoryChooser::nothingText(mode));
        return;
    }
    const int exitCode = choice.exitCode;
    const bool* const checked = choice.checked;
    const int total = choice.checkedCount();

    // Both exits run the same loop over checked, so ImportAll too imports only slots that are
    // ticked.
    if (importMode
        && (exitCode == memoryViewer::ImportSelection || exitCode == memoryViewer::ImportAll)) {
        emit setUiInactive();
        int failures = 0;
        QStringList storedAndOnDevice;
        int c = 1;
        for (int k = 0; k < SLOTS && total > 0; ++k) {
            if (!checked[k])
                continue;
            // A slot starts out as failed; an acknowledged deletion, or one confirmed by a fresh
            // list, turns this to 0.
            transferStatus = 255;
            emit loadingStart();
            emit loadingText(tr("Téléchargement de la fiche ") + QString::number(c) + " / "
                             + QString::number(total));
            // Commands count slots from 1, the arrays from 0: entries[4] is slot 5.
            const uint n = static_cast<uint>(k + 1);
            const devicerecord::ListEntry& entry = entries[k];
            bool both = false;
            if (!requestFiche(n, entry)) {
                // Nothing stored, nothing deleted: the record stays on the device.
                logImportFailure(n, QStringLiteral("no block of this slot's record came in time"));
            } else {
                // Stored first, deleted on the device after: a refused store loses nothing.
                const QByteArray block = receivedData;
                const uint id =
                    grab_fiche(idFiche, idUser, idCloudSociete, nomSociete, idCloudUser, block);
                if (id == 0) {
                    transferStatus = 255;
                    logImportFailure(n, QStringLiteral("not stored in the database"));
                } else {
                    requestDeleteFiche(n);
                    if (transferStatus != 0) {
                        // Refused or not acknowledged: the record's own slot tells what happened.
                        const SlotCheck check = slotStillHolds(n, entry);
                        // The record has left its slot although no acknowledgement came, so the
                        // import is complete and the new case must stay.
                        if (check == SlotCheck::Gone) {
                            qDebug() << "Wi-Fi : slot" << n
                                     << "no longer holds the record: its deletion went through";
                            transferStatus = 0;
                        } else if (check == SlotCheck::Holds && tools && tools->undoAddFiche(id)) {
                            // The device still holds the record, so taking the case back leaves
                            // one copy and a later import creates no double. With Unknown this is
                            // not tried: the device may have dropped the record already, and the
                            // stored case could be the last copy.
                            transferStatus = 255;
                            logImportFailure(n, QStringLiteral("deletion refused by the device; "
                                                               "the stored case was taken back"));
                        } else {
                            transferStatus = 255;
                            // Keeps the slot out of the failure count, whose message asks for a
                            // new transfer: that would store the same record twice.
                            both = true;
                            storedAndOnDevice << devicerecord::storedAndOnDeviceText(
                                entry.patient, check == SlotCheck::Holds);
                            logImportFailure(
                                n, check == SlotCheck::Holds
                                       ? QStringLiteral("deletion refused and the stored case "
                                                        "could not be taken back: stored and "
                                                        "still on the device")
                                       : QStringLiteral("deletion not acknowledged and the list "
                                                        "could not be read: stored, perhaps "
                                                        "still on the device"));
                        }
                    }
                }
            }
            emit loadingStop();
            // Any value but 0 counts as a failure, the 1 set by fetchRecord as much as 255.
            if (transferStatus != 0 && !both)
                ++failures;
            ++c;
        }
        emit build_fiche_list(QString());
        emit setUiActive();
        if (failures > 0) {
            emit MessTransferError(
                tr("Erreur de transfert Wi-Fi : %1 fiche(s) n'a(ont) pas pu être(s) transférée(s). "
                   "Veuillez relancer la procédure de transfert pour ces fiches.")
                    .arg(failures));
        }
        for (const QString& text : storedAndOnDevice)
            emit MessTransferError(text);
    } else if (exitCode == memoryViewer::Delete) {
        // Asked before the progress box and setUiInactive, so a refusal has nothing to restore.
        if (!MemoryChooser::confirmDeletion(
                tr("Veuillez confirmer la demande de suppression de fiche(s) sur l'appareil.")))
            return;
        qmessageboxx progress;
        progress.setWindowTitle(tr("Suppression de fiche dans la memoire du CHROMALYNE™"));
        progress.addButton(QMessageBox::Ok)->hide(); // no button, but the box wants one
        // Modeless and opened with show(), so the loop below runs while the box is visible.
        progress.setModal(false);
        progress.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
        auto* bar = new QProgressBar(&progress);
        bar->setObjectName(QStringLiteral("deletionProgress"));
        bar->setAlignment(Qt::AlignCenter);
        // QMessageBox arranges its content in a grid; the bar gets a new row below it, spanning
        // all columns.
        if (auto* grid = qobject_cast<QGridLayout*>(progress.layout()))
            grid->addWidget(bar, grid->rowCount(), 0, 1, grid->columnCount());
        progress.show();
        emit setUiInactive();
        emit loadingStart();
        int done = 0;
        for (int k = 0; k < SLOTS; ++k) {
            if (!checked[k])
                continue;
            bar->setFormat(tr("Suppression fiche ") + QString::number(done) + " / "
                           + QString::number(total));
            // The integer division comes first: with 3 slots ticked and 2 deleted this gives 33 *
            // 2 = 66. The line runs only for a ticked slot, so total is not 0.
            bar->setValue((100 / total) * done);
            QApplication::processEvents();
            requestDeleteFiche(static_cast<uint>(k + 1));
            // Only acknowledged deletions count; a refused one leaves the bar where it was and the
            // loop goes on to the next slot.
            if (transferStatus == 0)
                ++done;
        }
        emit loadingStop();
        emit setUiActive();
        progress.close();
    } else if (prosthesisMode && exitCode == memoryViewer::ImportSelection) {
        // Nothing is fetched for a prosthesis here; the receiver of the signal gets the case
        // number only.
        emit reloadFicheApresAjoutProthese(fiche);
    }
}

QVector<int> wifi_device::decodeRecordList(const QByteArray& list, QString users[4],
                                           devicerecord::ListEntry entries[SLOTS])
{
    QVector<int> order;
    if (list.size() < LIST_SIZE)
        return order;
    for (int u = 0; u < 4; ++u) {
        const char* f = list.constData() + USERS_OFFSET + u * TEXT_FIELD;
        // A name that fills its field has no terminating zero, so the search also stops at
        // TEXT_FIELD.
        int n = 0;
        while (n < TEXT_FIELD && f[n] != 0)
            ++n;
        users[u] = QString::fromLatin1(f, n);
    }
    std::vector<QDateTime> keys;
    for (int k = 0; k < SLOTS; ++k) {
        entries[k] = devicerecord::listEntry(list.constData() + k * ENTRY);
        const devicerecord::ListEntry& en = entries[k];
        qDebug() << "lambdaType[fiche] :" << en.lambdaType;
        // Kind 255 marks a free slot: its entry is filled in but stays out of the order.
        if (en.kind == 255)
            continue;
        // The slot index travels in the sort key as milliseconds: 14:05 on 3 February of year 24
        // at index 7 gives "M2d3y2414:5:00:007". It is padded to three digits because a lone 7 can
        // be read as the fraction .7, which is 700 ms. It also keeps records of the same minute in
        // slot order.
        const QString text = QStringLiteral("M%1d%2y%3%4:%5:00:%6")
                                 .arg(en.time[3])
                                 .arg(en.time[2])
                                 .arg(en.time[4])
                                 .arg(en.time[1])
                                 .arg(en.time[0])
                                 .arg(k, 3, 10, QLatin1Char('0'));
        QDateTime key = QDateTime::fromString(text, QStringLiteral("'M'M'd'd'y'yyh:m:s:z"));
        // An impossible date, such as month 0, falls back to the current time, so the record is
        // still listed, after those dated earlier. The milliseconds must be replaced by the index
        // here too.
        if (!key.isValid()) {
            key = QDateTime::currentDateTimeUtc();
            key.setTime(QTime(key.time().hour(), key.time().minute(), key.time().second(), k));
        }
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    // Unpacks the keys: order receives slot indexes, not dates.
    for (const QDateTime& key : keys)
        order.append(key.time().msec());
    return order;
}

bool wifi_device::requestFiche(uint n, bool intensity)
{
    // Without a list entry, the size alone decides whether a block is the answer.
    return fetchRecord(n, intensity, sizeIs(RECORD_SIZE));
}

bool wifi_device::requestFiche(uint n, const devicerecord::ListEntry& entry)
{
    // A block that came after an earlier slot's wait lands ahead of this slot's own: it must
    // cost that slot alone.
    return fetchRecord(n, entry.lambdaType == 1,
                       [entry](const QByteArray& block) { return blockMatches(block, entry); });
}

bool wifi_device::fetchRecord(uint n, bool intensity,
                              const std::function<bool(const QByteArray&)>& isAnswer)
{
    // This method does not settle the status itself; its result says whether an accepted block
    // arrived, and the caller draws the conclusion.
    transferStatus = 1;
    currentRecord = n;
    sendQYCommand((intensity ? QStringLiteral("Chromalyne GetFicheIntensity;")
                             : QStringLiteral("Chromalyne GetFiche;"))
                  + deviceIdentifier(stringDevice) + QLatin1Char(';') + recordLetter(n));
    return readAnswer(receivedData, RECORD_SIZE, isAnswer);
}

void wifi_device::requestDeleteFiche(uint n)
{
    transferStatus = 1;
    currentRecord = n;
    sendQYCommand(QStringLiteral("Chromalyne DeleteFiche;") + deviceIdentifier(stringDevice)
                  + QLatin1Char(';') + recordLetter(n));
    // A local buffer, so the acknowledgement does not overwrite the record in receivedData.
    QByteArray ack;
    // A longer block is a record or a list sent late or twice, not the answer to this command.
    readAnswer(ack, DELETE_ACK_SIZE,
               [](const QByteArray& block) { return block.size() <= DELETE_ACK_SIZE; });
    // Success needs six 0x06 bytes in a row somewhere in the answer; an empty or different answer
    // gives 255.
    transferStatus = ack.contains(QByteArray(6, '\x06')) ? 0 : 255;
}

wifi_device::SlotCheck wifi_device::slotStillHolds(uint n, const devicerecord::ListEntry& entry)
{
    // The offset below is (n - 1) * 108: slot 0 would give -108, before the block, and slot 41
    // would lie past the last entry.
    if (n < 1 || n > static_cast<uint>(SLOTS))
        return SlotCheck::Unknown;
    sendQYCommand(QStringLiteral("Chromalyne GetInfosFiches;") + deviceIdentifier(stringDevice));
    QByteArray list;
    if (!readAnswer(list, LIST_SIZE, sizeIs(LIST_SIZE)))
        return SlotCheck::Unknown;
    const devicerecord::ListEntry now =
        devicerecord::listEntry(list.constData() + static_cast<int>(n - 1) * ENTRY);
    if (now.kind == 255)
        return SlotCheck::Gone;
    // Another record in the same slot also means that the one asked about has left it.
    return devicerecord::sameRecord(now, entry.patientBytes, entry.time) ? SlotCheck::Holds
                                                                         : SlotCheck::Gone;
}

bool wifi_device::blockMatches(const QByteArray& block, const devicerecord::ListEntry& entry)
{
    if (block.size() != RECORD_SIZE)
        return false;
    const char* b = block.constData();
    // A format byte other than 1 counts as the older format. It must agree with the list's
    // lambdaType, which also decided which command was sent.
    const bool newFormat = static_cast<unsigned char>(b[R_FORMAT]) == 1;
    return devicerecord::sameRecord(entry, devicerecord::fieldBytes(b + R_PATIENT, TEXT_FIELD),
                                    reinterpret_cast<const unsigned char*>(b + R_MINUTE))
           && newFormat == (entry.lambdaType == 1);
}

void wifi_device::logImportFailure(uint n, const QString& reason) const
{
    const QStringList fields = stringDevice.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The three texts go into one arg() call, so a "%4" inside a device name is not taken for a
    // placeholder.
    qWarning().noquote() << QStringLiteral("Wi-Fi import : slot %1 of device %2 (%3) : %4")
                                .arg(n)
                                .arg(LogText::cut(fields.value(1)), fields.value(0), reason);
}

bool wifi_device::decodeRecord(const QByteArray& block, devicerecord::Acquisition* acq)
{
    using namespace devicerecord;
    // The offsets below rely on this size; on a mismatch acq is left untouched.
    if (block.size() != RECORD_SIZE)
        return false;
    const char* b = block.constData();
    acq->patient = textField(b + R_PATIENT, TEXT_FIELD);
    const unsigned char format = static_cast<unsigned char>(b[R_FORMAT]);
    acq->newFormat = format == 1;
    acq->tooth = toothNumber(textField(b + R_TOOTH, TEXT_FIELD));
    // As the block gives it, without a time-zone conversion.
    acq->created =
        acquisitionTime(reinterpret_cast<const unsigned char*>(b + R_MINUTE), Qt::LocalTime);
    acq->matriceCalibration = block.mid(R_ALPHA, ALPHA_SIZE);
    if (acq->newFormat)
        acq->matriceCalibration += block.mid(R_CALIBRATION, CALIBRATION_SIZE);
    const unsigned char* planes[7];
    // These pointers lead into block itself, without a copy, so they are valid only while it lives
    // unchanged; unpackAndBuild uses them before this method returns.
    for (int p = 0; p < 7; ++p)
        planes[p] = reinterpret_cast<const unsigned char*>(b + R_PLANES + p * PACKED_PLANE);
    unpackAndBuild(planes, *acq, nullptr);
    return true;
}

uint wifi_device::grab_fiche(uint fiche, uint user, uint cloudSociete, QString societe,
                             uint cloudUser, const QByteArray& block)
{
    using namespace devicerecord;
    // Only new cases are created from a block: a non-zero fiche gives 0, which the import loop
    // treats as not stored.
    if (block.size() != RECORD_SIZE || fiche != 0)
        return 0;
    Acquisition acq;
    decodeRecord(block, &acq);
    if (tools) {
        const QPair<uint, QString> lab = tools->findLastCollaborateur(cloudSociete, cloudUser);
        // The last lab is prefilled only when both its number and its name are known; otherwise
        // acq keeps its defaults.
        if (lab.first != 0 && !lab.second.isEmpty()) {
            acq.lastLabId = lab.first;
            acq.lastLabName = lab.second;
        }
    }
    return store(tools, acq, Owner{user, cloudSociete, societe, cloudUser});
}
