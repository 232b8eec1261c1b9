// One installation of the program for the window-level road test, driving real case windows
// (offscreen) as their user would, with the main window's part played here: the archive slot
// writes the PDF from the open window through the print service, and the refresh runs the
// synchronisation in a temporary window. Commands (tab-separated), one JSON line each:
//
//   login <login> <password> <company cloud id> <user cloud id> <lab 0|1>
//   add                                  a measured case, no laboratory yet -> idFiche
//   send <idFiche> <lab id> <lab name>   the window: laboratory chosen, "ENVOYER", cloud channel
//   refresh                              the list's refresh: synchronisation in a temporary window
//   take <cloud id>                      the laboratory user accepts the order in its window
//   ship <cloud id> <yyyy-MM-dd|none>    the window's "TERMINER" with its shipping-date dialog
//   close <idFiche>                      the window's "ARCHIVER", confirmed
//   reject <cloud id> <reason>           the list's "Rejeter la commande", local copy deleted
//   rows                                 every local case, blobs as "md5:size"
//   clear                                empties the local table of cases
//   quit

#include "casefixture.h"
#include "conjointe.h"
#include "conjointe_form.h"
#include "fiche_form.h"
#include "modalcloser.h"
#include "printer.h"
#include "qcalendartovik.h"
#include "roadpeer.h"
#include "senddialog.h"
#include "shippingdatedialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>

#include <atomic>
#include <map>

using RoadPeer::failure;

namespace {

// Answers whatever box the refresh shows, noting what it said: the rejection dialog with its
// labels and reason (and whether the record's window was open behind it), any other box by
// its title and text.
class BoxNotes
{
public:
    explicit BoxNotes(ModalCloser& closer, const std::function<bool(uint)>& isOpen)
    {
        for (int i = 0; i < 4; ++i)
            closer.handleNext([this, isOpen](QWidget* box) {
                QJsonObject seen{{"title", box->windowTitle()}, {"class", box->metaObject()->className()}};
                if (box->objectName() == QLatin1String("RejectionDialog")) {
                    QJsonArray labels;
                    for (QLabel* l : box->findChildren<QLabel*>())
                        labels << l->text();
                    seen["labels"] = labels;
                    if (auto* t = box->findChild<QTextEdit*>()) {
                        seen["reason"] = t->toPlainText();
                        seen["reasonReadOnly"] = t->isReadOnly();
                    }
                    const QRegularExpressionMatch m =
                        QRegularExpression(QStringLiteral("^La commande numéro : (\\d+)\\n"))
                            .match(labels.isEmpty() ? QString() : labels.first().toString());
                    seen["recordOpenBehind"] = m.hasMatch() && isOpen(m.captured(1).toUInt());
                    box->findChild<QPushButton*>(QStringLiteral("butRejectionOk"))->click();
                } else if (auto* mb = qobject_cast<QMessageBox*>(box)) {
                    seen["text"] = mb->text();
                    mb->accept();
                } else if (auto* d = qobject_cast<QDialog*>(box)) {
                    d->accept();
                } else {
                    box->close();
                }
                boxes << seen;
                return true;
            });
    }
    QJsonArray boxes;
};

QString pdfText(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class Peer
{
public:
    Peer()
    {
        env.printService = &service;
        // The main window's archive slot: the PDF is written from the record's open window.
        QObject::connect(env.sql.get(), &SQL_tools::archiveFiche, &service, [this](uint idFiche) {
            archiveRequests << double(idFiche);
            if (current && current->idFiche == idFiche) {
                const QString file = service.Archive(current);
                archiveWritten = !file.isEmpty();
                env.sql->archiveWritten(idFiche, file);
            }
        });
        QObject::connect(
            env.sql.get(), &SQL_tools::ficheloadingStop, &service, [this](uint, uint, int state) { sendState = state; },
            Qt::DirectConnection);
    }

    CaseFixture::Env env;
    printer service;

    QJsonObject run(const QStringList& c)
    {
        const QString cmd = c.value(0);
        if (cmd == "login")
            return login(c);
        if (!loggedIn)
            return failure("login first");
        if (cmd == "add")
            return add();
        if (cmd == "send")
            return send(c.value(1).toUInt(), c.value(2).toUInt(), c.value(3));
        if (cmd == "refresh")
            return refresh();
        if (cmd == "take")
            return take(c.value(1).toUInt());
        if (cmd == "ship")
            return ship(c.value(1).toUInt(), c.value(2));
        if (cmd == "close")
            return close(c.value(1).toUInt());
        if (cmd == "reject") {
            const uint cloudId = c.value(1).toUInt();
            const uint local = localIdOf(cloudId);
            if (!env.sql->rejectCloudOrder(cloudId, 0, c.value(2)))
                return failure("rejectCloudOrder");
            return QJsonObject{{"ok", env.sql->deleteLocalFiche(local)}};
        }
        if (cmd == "rows")
            return RoadPeer::rows(*env.fx);
        if (cmd == "clear") {
            env.fx->clearLocal({QStringLiteral("fiche")});
            return QJsonObject{{"ok", true}};
        }
        return failure("unknown command " + cmd);
    }

private:
    QJsonObject login(const QStringList& c)
    {
        const bool lab = c.value(5) == QLatin1String("1");
        env.reset(lab, c.value(3).toUInt(), c.value(4).toUInt());
        env.company->login = c.value(1);
        env.company->nom = lab ? QStringLiteral("Laboratoire Étoile") : QStringLiteral("Cabinet du Parc");
        env.sql->changeId(c.value(1));
        env.sql->changePwd(c.value(2));
        env.sql->updateVersion(1.201f);
        loggedIn = env.sql->isLocalDbOpen();
        return QJsonObject{{"ok", loggedIn}};
    }

    QJsonObject add()
    {
        FicheSeed seed;
        seed.seed = ++cases;
        seed.idUser = uint(env.user->idUtilisateur);
        seed.idCloudSociete2 = 0;
        seed.nom_societe2.clear();
        seed.exigence = 0;
        seed.VARCHAR1.clear();
        const uint id = env.insert(CaseFixture::record(seed));
        return id ? QJsonObject{{"ok", true}, {"idFiche", double(id)}} : failure("insert");
    }

    // The whole opening as the main window runs it, with the print service.
    std::unique_ptr<fiche> openFully(uint idFiche)
    {
        auto w = env.openFully(idFiche);
        current = w.get();
        return w;
    }

    QJsonObject send(uint idFiche, uint lab, const QString& labName)
    {
        // The laboratory is one of the practice's contacts, as the chooser lists them.
        if (!env.fx->scalarLocal("SELECT idContact FROM contact WHERE contactIdCloud = ?", {lab}).isValid())
            env.fx->insertLocal(QStringLiteral("contact"), {{"IdUser", env.user->idUtilisateur},
                                                            {"contactIdCloud", lab},
                                                            {"contactName", labName},
                                                            {"email", QString()},
                                                            {"contactDateLastUse", QDateTime::currentDateTimeUtc()}});
        auto w = openFully(idFiche);
        if (!w)
            return failure("the case window did not open");
        // What the laboratory chooser hands to the window.
        w->setCollaborateur(QStringLiteral("%1;0;%2").arg(lab).arg(labName));
        if (w->conjointeForm()) {
            Ui_conjointe* form = w->conjointeForm()->form();
            for (QComboBox* combo :
                 {static_cast<QComboBox*>(form->comboTypeProt), static_cast<QComboBox*>(form->comboAlliage),
                  static_cast<QComboBox*>(form->comboMoignon)})
                combo->setCurrentIndex(0);
        }
        const QString caption = w->ui->butVal->toolTip();
        QSignalSpy closed(w.get(), &fiche::ficheClose);
        sendState = -1;
        ModalCloser closer;
        closer.handleNext([](QWidget* box) {
            auto* dialog = qobject_cast<SendFicheDialog*>(box);
            if (!dialog)
                return false;
            dialog->ui.butCloudCommande->click();
            dialog->ui.butValid->click();
            return true;
        });
        w->ui->butVal->click();
        // The cloud job runs on the pool after the window closed; it ends with its state.
        QElapsedTimer t;
        t.start();
        while (sendState.load() == -1 && t.elapsed() < 180000)
            QTest::qWait(20);
        const int state = sendState.load();
        QJsonObject r{{"ok", state == 1 && closed.count() == 1 && closer.unexpectedCount() == 0},
                      {"caption", caption},
                      {"state", state},
                      {"closed", closed.count()},
                      {"boxes", closer.handledCount()},
                      {"idCloudFiche", double(env.column(idFiche, QStringLiteral("idCloudFiche")).toUInt())},
                      {"avancement", env.column(idFiche, QStringLiteral("avancement")).toInt()}};
        current = nullptr;
        return r;
    }

    QJsonObject refresh()
    {
        // The records the main window opens and deletes around a rejection dialog.
        std::map<uint, std::unique_ptr<fiche>> opened;
        auto w = env.window();
        QJsonArray texts, reloaded, closedUpdate;
        QObject::connect(w.get(), &fiche::loadingTextPrincipal, [&texts](const QString& t) { texts << t; });
        QObject::connect(w.get(), &fiche::reloadFiche, [&](uint id) {
            reloaded << double(id);
            opened[id] = env.openFully(id);
        });
        QObject::connect(w.get(), &fiche::disableFiche, [&](uint id) {
            if (opened.count(id) && opened[id])
                opened[id]->setEnabled(false);
        });
        QObject::connect(w.get(), &fiche::ficheCloseUpdate, [&](uint id) {
            closedUpdate << double(id);
            opened.erase(id);
        });
        QSignalSpy closed(w.get(), &fiche::ficheClose);
        ModalCloser closer;
        BoxNotes notes(closer,
                       [&opened](uint id) { return opened.count(id) && opened[id] && opened[id]->isVisible(); });
        const uint tooNew = w->getFicheToUpdate({});
        return QJsonObject{{"ok", closed.count() == 1},      {"tooNew", double(tooNew)}, {"texts", texts},
                           {"boxes", notes.boxes},           {"reloaded", reloaded},     {"closedUpdate", closedUpdate},
                           {"stillOpen", int(opened.size())}};
    }

    QJsonObject take(uint cloudId)
    {
        const uint id = localIdOf(cloudId);
        auto w = env.open(id);
        if (!w)
            return failure("no local copy");
        return QJsonObject{{"ok", w->associateUser2ToFiche(id, cloudId, env.user->idCloud)}};
    }

    // Runs the window's action button on the record, `answer` handling its first box; notes
    // the archive copy written meanwhile.
    QJsonObject actionButton(uint idFiche, const std::function<void(ModalCloser&)>& answer)
    {
        auto w = openFully(idFiche);
        if (!w)
            return failure("the case window did not open");
        const QString caption = w->ui->butVal->toolTip();
        const QString text = w->ui->butVal->text();
        const bool enabled = w->ui->butVal->isEnabled();
        QSignalSpy removed(w.get(), &fiche::FicheUIdelete);
        QSignalSpy closed(w.get(), &fiche::ficheClose);
        archiveRequests = QJsonArray();
        archiveWritten = false;
        const QString before = service.lastArchiveFile();
        ModalCloser closer;
        answer(closer);
        w->ui->butVal->click();
        QJsonArray boxes;
        for (const ModalCloser::Seen& s : closer.seen())
            boxes << QJsonObject{{"title", s.title}, {"text", s.text}, {"class", s.className}};
        const QString file = service.lastArchiveFile();
        QJsonObject r{{"ok", closed.count() == 1 && removed.count() == 1 && closer.unexpectedCount() == 0},
                      {"caption", caption},
                      {"buttonText", text},
                      {"enabled", enabled},
                      {"boxes", boxes},
                      {"removed", removed.count()},
                      {"closed", closed.count()},
                      {"archiveRequests", archiveRequests},
                      {"archiveWritten", archiveWritten},
                      {"archiveRoot", service.archivePath()},
                      {"archive", file != before ? file : QString()},
                      {"archiveSize", file != before ? double(QFileInfo(file).size()) : 0.0},
                      {"archiveText", file != before ? pdfText(file) : QString()}};
        current = nullptr;
        return r;
    }

    QJsonObject ship(uint cloudId, const QString& dateText)
    {
        const uint id = localIdOf(cloudId);
        if (!id)
            return failure("no local copy");
        const QDate date = QDate::fromString(dateText, QStringLiteral("yyyy-MM-dd"));
        return actionButton(id, [date](ModalCloser& closer) {
            closer.handleNext([date](QWidget* box) {
                auto* d = qobject_cast<ShippingDateDialog*>(box);
                if (!d)
                    return false;
                d->dateBox->setChecked(date.isValid());
                if (date.isValid())
                    d->calendar->setSelectedDate(date);
                d->validateButton->click();
                return true;
            });
        });
    }

    QJsonObject close(uint idFiche)
    {
        return actionButton(idFiche, [](ModalCloser& closer) { closer.clickNext(QMessageBox::Ok); });
    }

    uint localIdOf(uint cloudId)
    {
        return env.fx->scalarLocal("SELECT idFiche FROM fiche WHERE idCloudFiche = ? ORDER BY idFiche", {cloudId})
            .toUInt();
    }

    bool loggedIn = false;
    uint cases = 0;
    QPointer<fiche> current;
    QJsonArray archiveRequests;
    bool archiveWritten = false;
    std::atomic<int> sendState{-1};
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Peer peer;
    if (!peer.env.ok() && peer.env.fx && peer.env.fx->ok()) {
        RoadPeer::reply(QJsonObject{{"ready", false}, {"error", peer.env.error()}});
        return 1;
    }
    return RoadPeer::serve(*peer.env.fx, [&peer](const QStringList& c) { return peer.run(c); });
}
