/*
 * Runs the exchange with a device connected over USB: reads its list of 40 record slots, lets the
 * user choose, then downloads or deletes the chosen records. A downloaded record is checked
 * against the list, stored in the database and only then deleted on the device, so a failure
 * part-way still leaves a copy. grab_fiche reports through FICHE_ codes, and a link failure ends
 * the whole run. Database logging runs in separate jobs whose futures are kept in m_jobs until
 * waitForJobs.
 */
#include "usb_device.h"

#include "devicerecord.h"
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
#include <cstring>
#include <vector>

namespace {

constexpr int SLOTS = 40;
// Kind byte of a slot without a record. Such slots are left out of the display order, and one
// found after a deletion counts as proof that the record went.
constexpr unsigned char EMPTY = 255;

void infoBox(const QString& title, const QString& text)
{
    qmessageboxx box;
    box.setWindowTitle(title);
    box.setText(text);
    box.exec();
}

} // namespace

// Expects an open connection. A normal end sends 'A' as the last byte; the returns for a wrong
// screen, a failed read or a broken link do not. idFiche and deleteMode serve here just to select
// the mode.
void usb_device::getListeFicheSurEmbarque(uint idFiche, uint idUser, uint idCloudSociete,
                                          QString nomSociete, uint idCloudUser, bool deleteMode)
{
    // Home screen.
    unsigned char byte = '1';
    tx_data(&byte, 1);
    if (!grab_1_octet(&byte))
        return;
    // The device answers 0 when it is on its home screen; another value ends the exchange before
    // the list is requested.
    if (byte != 0) {
        infoBox(tr("Attention"),
                tr("Pour télécharger une/des fiche(s), veuillez retourner à l'écran "
                   "d'accueil du Chromalyne™."));
        return;
    }

    // The record list, field by field, into the list's own layout.
    QByteArray list;
    QDateTime utc;
    if (!readRecordList(list, false, &utc))
        return;
    // Same order and encoding as the clock bytes at the head of the list, so both can be compared
    // byte by byte: 14:05 on 9 March 2024 gives 5, 14, 9, 3, 24.
    const unsigned char now[5] = {static_cast<unsigned char>(utc.time().minute()),
                                  static_cast<unsigned char>(utc.time().hour()),
                                  static_cast<unsigned char>(utc.date().day()),
                                  static_cast<unsigned char>(utc.date().month()),
                                  static_cast<unsigned char>(utc.date().year() % 100)};
    // Points into list, which must stay alive and unmodified until the comparison below.
    const unsigned char* clock = reinterpret_cast<const unsigned char*>(list.constData());
    QString userNames[4];
    devicerecord::ListEntry entries[SLOTS];
    const QVector<int> order = decodeRecordList(list, userNames, entries);

    // Clock: set to UTC, without seconds, when any field differs.
    if (!std::equal(clock, clock + 5, now)) {
        byte = 'C';
        tx_data(&byte, 1);
        for (unsigned char v : now)
            tx_data(&v, 1);
    }

    const MemoryMode mode = MemoryChooser::mode(idFiche, deleteMode);
    const bool importMode = mode == MemoryMode::Import;
    const MemoryChoice choice = MemoryChooser::choose(mode, userNames, entries, order);
    if (choice.nothing) {
        // Sent before the box, which would otherwise hold up the end of the exchange until the
        // user closes it.
        byte = 'A';
        tx_data(&byte, 1);
        infoBox(tr("Informations"), MemoryChooser::nothingText(mode));
        return;
    }
    const int exitCode = choice.exitCode;
    // Points into choice, so it is valid as long as choice is. Index i stands for device slot i +
    // 1.
    const bool* const tileChecked = choice.checked;

    // The device that was used, for the company's record (on a connection of the job's own).
    close();
    const QString serial = readSerialNumber();
    m_serial = serial;
    const QString version = getVersionMachine();
    if (m_tools) {
        // The job captures this pointer and copies of the two strings, not the usb_device, so it
        // does not depend on the connection reopened below.
        SQL_tools* tools = m_tools;
        keepJob(tools->run(
            [tools, serial, version]() { tools->logChromalyneToLogin(serial, version); }));
    }
    // The rest of the exchange needs the link closed above. Nothing has been imported or deleted
    // yet, so a plain return is enough.
    if (!open()) {
        infoBox(tr("Erreur"), tr("Communication USB interrompue."));
        return;
    }

    const int checkedCount = choice.checkedCount();
    if (importMode
        && (exitCode == memoryViewer::ImportSelection || exitCode == memoryViewer::ImportAll)) {
        emit setUiInactive();
        if (checkedCount == 0) {
            emit setUiActive();
        } else {
            emit loadingStart();
            // Number shown to the user. It grows for each record tried, stored or not, so "2 / 5"
            // is the second of five checked tiles.
            int n = 1;
            int notStored = 0;
            for (int i = 0; i < SLOTS; ++i) {
                if (!tileChecked[i])
                    continue;
                emit loadingText(tr("Téléchargement de la fiche ") + QString::number(n) + " / "
                                 + QString::number(checkedCount));
                emit loadingSet(0);
                // Slots count from 1 on the device and from 0 here: tile 0 is record 1. The list
                // entry goes along so that grab_fiche can tell whether the slot still holds the
                // record the user chose.
                const unsigned char r =
                    grab_fiche(0, idUser, idCloudSociete, nomSociete, idCloudUser,
                               static_cast<unsigned char>(i + 1), &entries[i]);
                // The remaining records cannot be reached either. build_fiche_list is emitted here
                // too, as earlier passes may have stored records.
                if (r == FICHE_LINK_FAILURE) {
                    emit build_fiche_list(QString());
                    emit loadingStop();
                    emit setUiActive();
                    return;
                }
                // The other results need no count: a rejected record, or one left both in the
                // database and on the device, has already been reported to the user by grab_fiche.
                if (r == FICHE_NOT_STORED)
                    ++notStored;
                ++n;
            }
            emit build_fiche_list(QString());
            emit loadingStop();
            emit setUiActive();
            if (notStored > 0) {
                infoBox(tr("Erreur"),
                        tr("%1 fiche(s) n'a(ont) pas pu être transférée(s) : elle(s) reste(nt) "
                           "dans la mémoire du Chromalyne™. Veuillez relancer la procédure de "
                           "transfert pour ces fiches.")
                            .arg(notStored));
            }
        }
    } else if (exitCode == memoryViewer::Delete) {
        if (MemoryChooser::confirmDeletion(
                tr("Veuillez confirmer la demande de suppression de fiche sur l'appareil."))) {
            QMessageBox progress;
            progress.setStyleSheet(QStringLiteral(
                "QWidget {background: rgb(93,93,93);color: white;}QLineEdit, QTextEdit, QComboBox "
                "{background: white;color: black;}"));
            progress.setWindowTitle(tr("Suppression de fiche dans la memoire du CHROMALYNE™"));
            progress.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
            // A message box adds an OK button when it has none: give it a hidden one.
            progress.addButton(QMessageBox::Ok)->hide();
            progress.setModal(false);
            auto* bar = new QProgressBar(&progress);
            bar->setObjectName(QStringLiteral("deletionProgress"));
            bar->setRange(0, 100);
            bar->setAlignment(Qt::AlignCenter);
            bar->setStyleSheet(QStringLiteral(
                "QProgressBar::chunk{background-color:rgb(4,174,209)}QProgressBar{color: black;}"));
            // The bar takes a new last row of the box's grid, across all its columns.
            if (auto* grid = qobject_cast<QGridLayout*>(progress.layout()))
                grid->addWidget(bar, grid->rowCount(), 0, 1, grid->columnCount());
            // Shown without exec, so the loop below runs while the box is on screen; processEvents
            // lets it repaint between two deletions.
            progress.show();

            emit setUiInactive();
            emit loadingStart();
            int c = 0;
            bool broken = false;
            for (int i = 0; i < SLOTS; ++i) {
                if (!tileChecked[i])
                    continue;
                bar->setFormat(tr("Suppression fiche ") + QString::number(c) + " / "
                               + QString::number(checkedCount));
                // Whole-number steps: with 3 records the bar shows 0, 33, then 66, as c counts the
                // deletions already done.
                bar->setValue((100 / checkedCount) * c);
                QApplication::processEvents();
                // The first failure ends the loop; records deleted in earlier passes stay deleted.
                if (!deleteOnDevice(static_cast<unsigned char>(i + 1))) {
                    broken = true;
                    break;
                }
                ++c;
            }
            emit loadingStop();
            emit setUiActive();
            progress.close();
            if (broken) {
                // No acknowledgement in time: the link is broken, the exchange ends here.
                linkFailureMessage();
                return;
            }
        }
    }

    // Also reached when the user declines the deletion or leaves the viewer with another exit
    // code, so the exchange is closed in those cases too.
    byte = 'A';
    tx_data(&byte, 1);
}

// Requests the list and puts each field at its fixed offset in a buffer of LIST_SIZE zeros. With
// whole set, each read must deliver its full count. Without it, a short read passes, the bytes not
// received stay zero, and only a negative result fails. The lenient form serves the display; the
// strict one serves slotStillHolds, where a partial list could lead to a wrong conclusion.
bool usb_device::readRecordList(QByteArray& list, bool whole, QDateTime* utcAfterClock)
{
    // Bytes left from an earlier reply would be taken for the head of this list and shift each
    // field after them.
    purgeReceived();
    unsigned char byte = '2';
    if (!tx_data(&byte, 1))
        return false;
    list = QByteArray(LIST_SIZE, '\0');
    unsigned char* raw = reinterpret_cast<unsigned char*>(list.data());
    auto get = [this, whole](unsigned char* into, int count) {
        const int got = timedRead(into, count);
        return whole ? got == count : got >= 0;
    };
    for (int c = 0; c < 5; ++c) {
        if (!get(raw + c, 1)) {
            if (whole)
                return false;
            // In the lenient form a lost clock byte does not end the listing. A day or month of 0
            // matches no real date, so the caller then sets the clock.
            raw[c] = 0;
        }
    }
    // Taken as soon as the clock bytes are in, so the time spent reading the rest of the list does
    // not show up as a clock difference.
    if (utcAfterClock)
        *utcAfterClock = m_utcClock();
    for (int u = 0; u < 4; ++u) {
        if (!get(raw + 5 + u * devicerecord::TEXT_FIELD, devicerecord::TEXT_FIELD))
            return false;
    }
    for (int k = 0; k < SLOTS; ++k) {
        // Entries follow the 5 clock bytes and the 4 user names. Within an entry the kind is at 0,
        // 25-byte fields are at 1, 26, 52 and 83, single bytes at 51 and 77, and the time starts
        // at 78.
        unsigned char* e = raw + 5 + 4 * devicerecord::TEXT_FIELD + k * devicerecord::LIST_ENTRY;
        if (!get(e, 1) || !get(e + 1, 25) || !get(e + 26, 25))
            return false;
        // A failed read of this byte is of no consequence to the listing.
        if (!get(e + 51, 1) && whole)
            return false;
        if (!get(e + 52, 25) || !get(e + 77, 1))
            return false;
        for (int t = 0; t < devicerecord::TIME_FIELD; ++t) {
            if (!get(e + 78 + t, 1))
                return false;
        }
        if (!get(e + 83, 25))
            return false;
    }
    return true;
}

// Settles whether a record whose deletion was not acknowledged is still there, by reading the list
// again and comparing the slot with the downloaded data. Gone covers an empty slot as well as one
// that now holds another record. Unknown means that neither may be assumed.
usb_device::SlotCheck usb_device::slotStillHolds(unsigned char record,
                                                 const QByteArray& patientBytes,
                                                 const unsigned char* timeBytes)
{
    if (record < 1 || record > SLOTS)
        return SlotCheck::Unknown;
    // Twice at most: a reply that came late lands ahead of the first list and shifts it, which
    // shows as bytes left over at its end.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QByteArray list;
        if (!readRecordList(list, true, nullptr)) {
            // With a bad driver status a second try has no link to use; an incomplete list under a
            // good status is worth another pass.
            if (m_lastStatus != d2xx::OK)
                return SlotCheck::Unknown;
            continue;
        }
        quint32 queued = 0;
        if (m_backend->getQueueStatus(m_handle, &queued) != d2xx::OK)
            return SlotCheck::Unknown;
        // After a complete list the receive queue must be empty. Leftover bytes mean the fields
        // may be shifted, so the entry is not looked at and the list is read again.
        if (queued != 0) {
            qDebug() << "USB : the record list came with" << queued << "byte(s) too many";
            continue;
        }
        const devicerecord::ListEntry entry =
            devicerecord::listEntry(list.constData() + 5 + 4 * devicerecord::TEXT_FIELD
                                    + (record - 1) * devicerecord::LIST_ENTRY);
        if (entry.kind == EMPTY)
            return SlotCheck::Gone;
        return devicerecord::sameRecord(entry, patientBytes, timeBytes) ? SlotCheck::Holds
                                                                        : SlotCheck::Gone;
    }
    return SlotCheck::Unknown;
}

void usb_device::logImportFailure(unsigned char record, const QString& reason) const
{
    // getListeFicheSurEmbarque sets m_serial before the downloads start; the fallback text covers
    // a device that gave none.
    qWarning().noquote() << QStringLiteral("USB import : slot %1 of device %2 : %3")
                                .arg(record)
                                .arg(m_serial.isEmpty() ? QStringLiteral("(no serial number)")
                                                        : m_serial.trimmed(),
                                     reason);
}

// Returns slot indexes from 0, oldest acquisition first, without the empty slots. A list shorter
// than LIST_SIZE gives an empty order and leaves users and entries untouched.
QVector<int> usb_device::decodeRecordList(const QByteArray& list, QString users[4],
                                          devicerecord::ListEntry entries[SLOTS])
{
    QVector<int> order;
    if (list.size() < LIST_SIZE)
        return order;
    const char* raw = list.constData();
    for (int u = 0; u < 4; ++u)
        users[u] = devicerecord::textField(raw + 5 + u * devicerecord::TEXT_FIELD);
    // Tiles in acquisition time order; the entry number rides in the milliseconds so that
    // equal times keep list order.
    std::vector<QDateTime> keys;
    for (int i = 0; i < SLOTS; ++i) {
        entries[i] = devicerecord::listEntry(raw + 5 + 4 * devicerecord::TEXT_FIELD
                                             + i * devicerecord::LIST_ENTRY);
        if (entries[i].kind == EMPTY)
            continue;
        QDateTime key = devicerecord::acquisitionTime(entries[i].time);
        // Indexes 3 and 7 with the same time get .003 and .007. The highest index, 39, stays far
        // below a second, so it cannot reorder times that differ by a second or more.
        if (key.isValid())
            key = key.addMSecs(i);
        else {
            // Without a decodable time the present UTC second is used, with the index as its
            // milliseconds, so such an entry sorts after records acquired in the past.
            key = QDateTime::currentDateTimeUtc();
            key.setTime(QTime(key.time().hour(), key.time().minute(), key.time().second(), i));
        }
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    for (const QDateTime& key : keys)
        order.append(key.time().msec());
    return order;
}

// Downloads one record, builds it, stores it and deletes it on the device. FICHE_STORED means
// stored and gone from its slot; FICHE_NOT_STORED that the caller may go on with the next slot;
// FICHE_LINK_FAILURE that it must stop; FICHE_STORED_ON_DEVICE that the record is in both places;
// FICHE_REJECTED that its data were not plausible. A null expected skips the comparison with the
// list.
unsigned char usb_device::grab_fiche(uint idFiche, uint idUser, uint idCloudSociete,
                                     QString nomSociete, uint idCloudUser, unsigned char record,
                                     const devicerecord::ListEntry* expected)
{
    using namespace devicerecord;
    Q_UNUSED(idFiche);
    // Seven packed and seven unpacked planes, cleared, for this record only.
    std::vector<unsigned char> packed(static_cast<size_t>(7) * PACKED_PLANE, 0);

    if (m_open)
        m_backend->setTimeouts(m_handle, DOWNLOAD_READ_MS, DOWNLOAD_READ_MS);

    // Each command then its reply, nothing left from before. A reply that does not come whole
    // within the read time-out costs this record only; a write that fails or a device gone
    // breaks the link.
    Reply reply = Reply::Whole;
    // The && chains below stop at the first fetch that fails, so reply still holds the outcome of
    // that one when the failure is sorted out further down.
    auto fetch = [&](unsigned char command, void* into, int size) {
        reply = fetchReply(command, record, static_cast<unsigned char*>(into), size);
        return reply == Reply::Whole;
    };

    unsigned char time[TIME_FIELD] = {};
    char patient[TEXT_FIELD] = {};
    char second[TEXT_FIELD] = {};
    unsigned char oneByte = 0;
    char tooth[TEXT_FIELD] = {};
    unsigned char format = 0;
    char alpha[ALPHA_SIZE] = {};
    char calibration[CALIBRATION_SIZE] = {};

    bool ok = fetch('B', time, TIME_FIELD) && fetch('9', patient, TEXT_FIELD)
              && fetch(':', second, TEXT_FIELD) && fetch(';', &oneByte, 1)
              && fetch('<', tooth, TEXT_FIELD) && fetch('=', &format, 1);
    // Used twice: against the list entry now, and against the slot's entry later if the deletion
    // is not acknowledged.
    const QByteArray patientBytes = fieldBytes(patient);
    // Compared before the planes are fetched, so a slot whose content changed since the list was
    // read costs just the short fields.
    if (ok && expected && !sameRecord(*expected, patientBytes, time)) {
        logImportFailure(record, QStringLiteral("the record read is not the one the list "
                                                "announced for this slot"));
        return FICHE_NOT_STORED;
    }
    // A format byte of 1 selects the command letters of the new format, which also has a
    // calibration block; another value selects the old ones.
    const bool newFormat = format == 1;
    if (ok) {
        static const unsigned char newPlanes[7] = {'F', 'G', 'H', 'I', 'J', 'K', 'L'};
        static const unsigned char oldPlanes[7] = {'3', '4', '5', '6', '7', '8', '>'};
        if (newFormat)
            ok = fetch('E', alpha, ALPHA_SIZE) && fetch('M', calibration, CALIBRATION_SIZE);
        else
            ok = fetch('0', alpha, ALPHA_SIZE);
        if (ok)
            emit loadingInc(15);
        // The planes lie one after another in packed: plane 2 starts at 2 * PACKED_PLANE. The
        // increments emitted so far reach 15 + 7 * 14 = 113 with the last plane.
        for (int p = 0; ok && p < 7; ++p) {
            ok = fetch(newFormat ? newPlanes[p] : oldPlanes[p],
                       packed.data() + static_cast<size_t>(p) * PACKED_PLANE, PACKED_PLANE);
            if (ok)
                emit loadingInc(14);
        }
    }
    if (!ok && reply == Reply::Late) {
        logImportFailure(record, QStringLiteral("a reply came later than the wait; it stays on "
                                                "the device"));
        return FICHE_NOT_STORED;
    }
    if (!ok) {
        logImportFailure(record, QStringLiteral("the link broke during the download"));
        linkFailureMessage();
        return FICHE_LINK_FAILURE;
    }

    emit loadingInc(86);
    // These point into packed, which must stay alive and unresized until unpackAndBuild returns.
    const unsigned char* planes[7];
    for (int p = 0; p < 7; ++p)
        planes[p] = packed.data() + static_cast<size_t>(p) * PACKED_PLANE;
    Acquisition acq;
    acq.patient = textField(patient);
    acq.tooth = toothNumber(textField(tooth));
    acq.newFormat = newFormat;
    acq.created = acquisitionTime(time);
    // In the old format calibration was not fetched and is still zeros, so the joined block has
    // the same length in both formats.
    acq.matriceCalibration =
        QByteArray(alpha, ALPHA_SIZE) + QByteArray(calibration, CALIBRATION_SIZE);
    bool plausible = false;
    unpackAndBuild(planes, acq, &plausible);

    if (plausible) {
        const Owner owner{idUser, idCloudSociete, nomSociete, idCloudUser};
        // Stored before the deletion: in the reverse order a database failure would lose the
        // measurement.
        const uint id = store(m_tools, acq, owner);
        if (id == 0) {
            // Not stored: the measurement stays on the device for another try.
            logImportFailure(record, QStringLiteral("not stored in the database; it stays on "
                                                    "the device"));
            return FICHE_NOT_STORED;
        }
        const Deletion deletion = deleteRecord(record);
        if (deletion == Deletion::Done)
            return FICHE_STORED;
        // Not acknowledged: the record's own slot tells whether it went. A command that was
        // never written left it there; a link that broke tells nothing.
        SlotCheck check = SlotCheck::Unknown;
        if (deletion == Deletion::NotSent)
            check = SlotCheck::Holds;
        else if (deletion == Deletion::Refused || deletion == Deletion::NoAnswer)
            check = slotStillHolds(record, patientBytes, time);
        // After these two outcomes the link is taken as usable; after the others the caller has to
        // stop.
        const bool linkUp = deletion == Deletion::Refused || deletion == Deletion::NoAnswer;
        if (check == SlotCheck::Gone) {
            qDebug() << "USB : slot" << record
                     << "no longer holds the record: its deletion went through";
            return FICHE_STORED;
        }
        // The record is still on the device, so the stored case is taken back and a later import
        // will not create a second one. With Unknown this is not tried, as the stored case may be
        // the last copy.
        if (check == SlotCheck::Holds && m_tools && m_tools->undoAddFiche(id)) {
            logImportFailure(record, QStringLiteral("deletion not done on the device; the stored "
                                                    "case was taken back"));
            if (linkUp)
                return FICHE_NOT_STORED;
            linkFailureMessage();
            return FICHE_LINK_FAILURE;
        }
        logImportFailure(record, check == SlotCheck::Holds
                                     ? QStringLiteral("deletion not done and the stored case "
                                                      "could not be taken back: stored and "
                                                      "still on the device")
                                     : QStringLiteral("deletion not acknowledged and not "
                                                      "verifiable: stored, perhaps still on the "
                                                      "device"));
        infoBox(tr("Attention"), storedAndOnDeviceText(acq.patient, check == SlotCheck::Holds));
        // Going on to the next slot needs a usable link and a slot known to hold its record.
        // Otherwise the caller is told to stop, the box above having informed the user.
        return linkUp && check == SlotCheck::Holds ? FICHE_STORED_ON_DEVICE : FICHE_LINK_FAILURE;
    }

    initDeviceIcons();
    QMessageBox question;
    question.setIcon(QMessageBox::Question);
    question.setText(
        tr("Les données de teintes de la fiche sont erronées. Souhaitez-vous la supprimer ? "
           "(Si après deux tentatives d'importations ce message  s'affiche, veuillez "
           "accepter la suppression)"));
    question.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    question.button(QMessageBox::Yes)->setText(tr("Oui"));
    question.button(QMessageBox::No)->setText(tr("Non"));
    question.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/Chromalyne_logo.ico")));
    question.setStyleSheet(
        QStringLiteral("QWidget{background: rgb(93,93,93);color: white;}QLineEdit, "
                       "QTextEdit, QComboBox {background: white;color: black;}"));
    const bool yes = question.exec() == QMessageBox::Yes;
    reportCorruptRecord(idCloudSociete, yes);
    if (yes && !deleteOnDevice(record)) {
        linkFailureMessage();
        return FICHE_LINK_FAILURE;
    }
    // Same result for a refusal and for a completed deletion: nothing was stored and the run can
    // go on.
    return FICHE_REJECTED;
}

// Looks up the company's login inside the job, so the caller does not wait for the database; a
// company without one gives an empty login. For login abc and a user who accepted, the data are
// "loginSociete:abc", a newline and "deleted:1". The flag is the user's answer, passed before the
// deletion is tried.
void usb_device::reportCorruptRecord(uint idCloudSociete, bool deleted)
{
    if (!m_tools)
        return;
    SQL_tools* tools = m_tools;
    keepJob(tools->run([tools, idCloudSociete, deleted]() {
        const SqlColumnMap company = tools->getSocieteInformation(idCloudSociete);
        const QVariantList logins = company.value(QStringLiteral("login"));
        const QString login = logins.isEmpty() ? QString() : logins.first().toString();
        const QString data = QStringLiteral("loginSociete:") + login + QStringLiteral("\ndeleted:")
                             + (deleted ? QLatin1Char('1') : QLatin1Char('0'));
        tools->logErrorCloud(0, QStringLiteral("dataCorruption"),
                             QStringLiteral("Lambda data truncated on USB import."), data.toUtf8());
    }));
}

void usb_device::keepJob(const QFuture<void>& job)
{
    // Finished jobs are dropped at each addition, so the list does not grow with every import.
    // Going from the end keeps the indexes still to be visited valid after a removal.
    for (int i = m_jobs.size() - 1; i >= 0; --i)
        if (m_jobs.at(i).isFinished())
            m_jobs.removeAt(i);
    m_jobs.append(job);
}

// Blocks until each kept job has ended. The jobs hold a raw pointer to the SQL tools, so this has
// to be called before those are destroyed.
void usb_device::waitForJobs()
{
    for (QFuture<void>& f : m_jobs)
        f.waitForFinished();
    m_jobs.clear();
}
