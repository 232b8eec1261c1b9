// Cloud notices after login and in their list, the changelog list and the offer of a newer
// version, against the cloud test server and the test object store. The program runs under a
// German locale: without a German catalogue beside it, the English rows are the ones shown.

#include "caseworld.h"
#include "storetestenv.h"

#include <messenger.h>
#include <modalcloser.h>
#include <scrolltext.h>

#include <QDesktopServices>
#include <QDialog>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Stands in for the system browser and file manager.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Registered by name with setUrlHandler, so it has to stay a slot called open that takes one
    // QUrl. It only records the address, and tests compare the whole list, so an extra or repeated
    // opening shows up too.
    void open(const QUrl& url) { opened.append(url); }
};

// Returns the first child button whose text, after withoutMarks, equals the given one, or null
// when there is none. noticeLooks relies on the null to tell that the action button is missing.
QPushButton* buttonLabelled(QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (ModalCloser::withoutMarks(b->text()) == text)
            return b;
    return nullptr;
}

// Paths come back relative to the folder with a leading slash, such as "/chosen". Hidden entries
// are included, so a leftover hidden temporary file would also break the exact comparison in
// updateDownload.
QStringList entriesBelow(const QString& folder)
{
    QStringList all;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        all << it.next().mid(folder.size());
    return all;
}

// Copy of what a notice dialog showed, taken by answerNotices while the dialog is open so the test
// can check it after the dialog has been answered.
struct NoticeSeen
{
    QString title;
    QString message;
    // Stays false, and actionText stays empty, when the dialog does not have exactly three
    // buttons.
    bool actionEnabled = false;
    QString actionText;
};

} // namespace

// The tests share one window and one cloud connection, built once in initTestCase. init()
// therefore resets the state that would leak from one test to the next, and a test that adds a
// menu entry removes it itself.
class TestNews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void noticesAcrossLogins();
    void noticeLooks_data();
    void noticeLooks();
    void listShowsEveryNotice();

    void changelogOrder();

    void updateOffer_data();
    void updateOffer();
    void updateNotAboveRunningVersion();
    void updateDownload_data();
    void updateDownload();

private:
    // Returns the id of the inserted row, which noticesAcrossLogins compares with the ids stored
    // on dismissal. The language defaults to "en" because those are the rows shown under the
    // German locale.
    uint notice(const QString& type, const QDateTime& when, const QString& message,
                const QString& url = "https://news.example.test/a", const QString& lang = "en")
    {
        return world->fx->insertCloud(
            "notification",
            {{"type", type}, {"creationDate", when}, {"message", message}, {"url", url}, {"lang", lang}});
    }
    // Answers the next `count` notice dialogs: "Ne plus afficher" for the messages listed,
    // "Plus tard" for the others.
    void answerNotices(int count, const QStringList& dismiss, QList<NoticeSeen>* seen);
    QString badge() const { return world->window->ui->qtbHelp->property("badge").toString(); }
    // Opens the state file afresh at each call, and asks the window for its path each time, so
    // after login() it reads the file of the new user. A missing file or key gives an empty list.
    QVariantList dismissedIds() const
    {
        return QSettings(world->window->notificationStateFile(), QSettings::IniFormat).value("notifications").toList();
    }
    // Only switches the user id the window works with. Nothing is fetched by this, so tests call
    // checkCloudNotifications() themselves to play the part of a login.
    void login(uint cloudId) { world->window->user->idCloud = cloudId; }
    // Each row is version, critical level, help address and file name; the last two may be left
    // out. {1.5, 1} is published with the default help address and Chromalyne-setup.zip. A failed
    // QVERIFY here leaves only this helper, though the test is still marked as failed.
    void publishUpdate(const QList<QVariantList>& rows)
    {
        for (const QVariantList& r : rows)
            QVERIFY(world->fx->insertCloud("Logiciel_version",
                                           {{"numero_version", r.value(0)},
                                            {"critical", r.value(1)},
                                            {"url_site_aide", r.value(2, "https://help.example.test/new")},
                                            {"nom_fichier", r.value(3, "Chromalyne-setup.zip")}}));
    }
    // Counts the message pages whose text is exactly the given one, so a test can tell a page
    // shown once from one missing or added twice.
    int noticePages(const QString& text) const
    {
        int n = 0;
        for (ScrollText* t : world->window->messages->findChildren<ScrollText*>())
            n += t->text() == text ? 1 : 0;
        return n;
    }
    // The page text expected from verifyUpdate(). The address is read from the settings at the
    // moment of the call, with the default site when none is stored, so the expectation follows
    // whatever verifyUpdate() left there.
    QString updateNotice() const
    {
        return QStringLiteral(
                   "Une nouvelle version du logiciel CHROMALYNE™ est disponible. Veuillez visiter notre site "
                   "internet ")
               + world->window->settings->value(Hueward::HELP_SITE_KEY, Hueward::HELP_SITE_DEFAULT).toString()
               + QStringLiteral(" pour plus d'informations.");
    }

    std::unique_ptr<CaseWorld> world;
    // Answers modal dialogs from a queue filled beforehand. Calls such as
    // checkCloudNotifications() block in a modal dialog, so answers must be queued before the
    // call. Owned by this object as its QObject parent.
    ModalCloser* closer = nullptr;
    UrlRecorder urls;
};

void TestNews::initTestCase()
{
    // A non-empty text says what the test store lacks. Failing here makes Qt Test skip the test
    // functions, while cleanupTestCase() still runs, with world still null.
    const QString store = StoreTestEnv::missing();
    if (!store.isEmpty())
        QFAIL(qPrintable(store));
    world = std::make_unique<CaseWorld>();
    // Set before start(), so that the store address and the update public key are in the settings
    // by the time the window is built. The key has to match CHROMALYNE_TEST_UPDATE_KEY, with which
    // updateDownload signs its packages.
    world->beforeWindow = [] {
        using namespace StoreTestEnv;
        pointAtTestStore();
        setSetting(StorageSettings::UPDATE_PUBLIC_KEY, env("CHROMALYNE_TEST_UPDATE_PUBKEY"));
    };
    QVERIFY2(world->start(), qPrintable(world->why));
    closer = new ModalCloser(this);
    // The refused schemes are caught as well: an address that was opened although it should not be
    // lands in urls and fails the test, instead of reaching the desktop of the machine.
    for (const char* scheme : {"https", "http", "file", "javascript", "ftp"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &urls, "open");
}

// What the service publishes is left empty behind each test: a window that starts later
// (another test program on the same cloud) would otherwise meet an update prompt.
void TestNews::cleanup()
{
    world->fx->clearCloud({"notification", "changelog", "Logiciel_version"});
}

void TestNews::cleanupTestCase()
{
    // The same schemes as in initTestCase; one added there must be added here, or Qt keeps a
    // handler pointing at urls.
    for (const char* scheme : {"https", "http", "file", "javascript", "ftp"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    // The window goes while the QApplication in main() still exists.
    world.reset();
}

void TestNews::init()
{
    world->fx->clearCloud({"notification", "changelog", "Logiciel_version"});
    // The dismissed ids and the time of the last look at the list are kept in this folder, one
    // file per user. Without it each test starts as a first login.
    QDir(world->window->bddFolder + "/Notifications").removeRecursively();
    // noticesAcrossLogins ends as another user, so the usual one is put back here.
    login(CaseWorld::USER_CLOUD_ID);
    urls.opened.clear();
    world->window->messages->deleteMessages();
    // Widgets waiting for deferred deletion are still children of the message area and would be
    // counted by noticePages() in the next test, so they are deleted now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An answer left over from an earlier test would be given to the wrong dialog in this one.
    QCOMPARE(closer->pendingAnswers(), 0);
}

void TestNews::answerNotices(int count, const QStringList& dismiss, QList<NoticeSeen>* seen)
{
    // One handler is queued per expected dialog. They run after this function has returned, so the
    // list of messages to dismiss is captured by value, and the list behind seen must outlive the
    // checkCloudNotifications() call that follows.
    for (int i = 0; i < count; ++i)
        closer->handleNext([dismiss, seen](QWidget* w) {
            if (w->objectName() != QLatin1String("notificationDialog"))
                return false;
            NoticeSeen s;
            s.title = w->windowTitle();
            const QList<QLabel*> labels = w->findChildren<QLabel*>();
            // The message is the second label of the dialog. value(1) gives null instead of
            // failing when there are fewer labels, and the message then stays empty.
            s.message = labels.value(1) ? labels.value(1)->text() : QString();
            const QList<QPushButton*> buttons = w->findChildren<QPushButton*>();
            // With three buttons the middle one is the action; the others are the two answers
            // chosen from below.
            if (buttons.size() == 3) {
                s.actionText = buttons[1]->text();
                s.actionEnabled = buttons[1]->isEnabled();
            }
            seen->append(s);
            buttonLabelled(w, dismiss.contains(s.message) ? "Ne plus afficher" : "Plus tard")->click();
            return true;
        });
}

void TestNews::noticesAcrossLogins()
{
    // The eight notices are dated from 20 to 13 days ago, one day apart. All lie before the moment
    // the list is opened further down, so none of them counts as new afterwards.
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-20);
    QStringList messages;
    QList<uint> ids;
    for (int i = 0; i < 8; ++i) {
        messages << QStringLiteral("Notice %1").arg(i);
        ids << notice(i % 3 == 0 ? "webinar" : "info", base.addDays(i), messages.last());
    }
    // Two rows in other languages that must not appear: eight dialogs are expected, not ten, and
    // the badge shows 8.
    notice("info", base, "Avis en français", "https://news.example.test/fr", "fr");
    notice("info", base, "Hinweis auf Deutsch", "https://news.example.test/de", "de");

    // First login: every notice shows, oldest first, and all count.
    QList<NoticeSeen> seen;
    answerNotices(8, {"Notice 2", "Notice 5"}, &seen);
    world->window->checkCloudNotifications();
    QCOMPARE(closer->unexpectedCount(), 0);
    QCOMPARE(seen.size(), 8);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(seen[i].message, messages[i]);
    // The ids are stored in the order in which the notices were dismissed, that is the order in
    // which they were shown.
    QCOMPARE(dismissedIds(), QVariantList({int(ids[2]), int(ids[5])}));
    QCOMPARE(badge(), QStringLiteral("8"));

    // Second login: the dismissed ones stay away but still count until the list is opened.
    seen.clear();
    // Six answers, as eight notices less the two dismissed leaves six. The badge still says 8,
    // since dismissing a notice does not mark it as seen.
    answerNotices(6, {}, &seen);
    world->window->checkCloudNotifications();
    QCOMPARE(seen.size(), 6);
    QVERIFY(std::none_of(seen.begin(), seen.end(),
                         [](const NoticeSeen& s) { return s.message == "Notice 2" || s.message == "Notice 5"; }));
    QCOMPARE(badge(), QStringLiteral("8"));

    // Opening the list clears the count; only later notices count from then on.
    closer->handleNext([](QWidget* w) {
        if (w->objectName() != QLatin1String("notificationList"))
            return false;
        static_cast<QDialog*>(w)->reject();
        return true;
    });
    world->window->onShowNotifications();
    QCOMPARE(badge(), QString());
    const QDateTime lastSeen = QSettings(world->window->notificationStateFile(), QSettings::IniFormat)
                                   .value("lastSeenNotification")
                                   .toDateTime();
    // The stored time is that of opening the list. Five minutes of tolerance leave room for a slow
    // run.
    QVERIFY(qAbs(lastSeen.secsTo(QDateTime::currentDateTimeUtc())) < 300);
    // Dated one to four days ahead, so they are surely later than the time just stored.
    for (int i = 0; i < 4; ++i)
        notice("update", QDateTime::currentDateTimeUtc().addDays(1 + i), QStringLiteral("Later %1").arg(i));
    seen.clear();
    answerNotices(10, {}, &seen);
    world->window->checkCloudNotifications();
    // The six old notices still not dismissed and the four later ones are shown, but only the four
    // later ones count. Showing a notice and counting it follow different rules.
    QCOMPARE(seen.size(), 10);
    QCOMPARE(badge(), QStringLiteral("4"));

    // Another user of the company has a file of his own: twelve new notices.
    login(CaseWorld::USER_CLOUD_ID + 1);
    // The dismissals of the first user do not carry over, nor does his last look at the list: all
    // twelve notices are shown and counted.
    QVERIFY(dismissedIds().isEmpty());
    seen.clear();
    answerNotices(12, {}, &seen);
    world->window->checkCloudNotifications();
    QCOMPARE(seen.size(), 12);
    // Twelve is above nine, so the badge reads "9+" instead of the number.
    QCOMPARE(badge(), QStringLiteral("9+"));
    const QImage shown = world->window->ui->qtbHelp->icon().pixmap(64, 64).toImage();
    // The property alone does not prove that the icon was repainted, so a pixel near the top edge
    // is checked for the red of the badge.
    QVERIFY(shown.pixelColor(15, 2).red() > 200 && shown.pixelColor(15, 2).green() < 60);
    QVERIFY(world->window->notificationStateFile().startsWith(world->window->bddFolder
                                                              + QStringLiteral("/Notifications/")));
    QVERIFY(world->window->notificationStateFile().endsWith(QStringLiteral("/58.ini")));
    QCOMPARE(closer->unexpectedCount(), 0);
}

void TestNews::noticeLooks_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("webinar") << "webinar"
                             << "https://webinar.example.test/x"
                             << "Webinaire"
                             << "M'inscrire" << true;
    QTest::newRow("update") << "update"
                            << "http://news.example.test/u"
                            << "Mise à jour"
                            << "Installer maintenant" << true;
    QTest::newRow("information") << "info"
                                 << "https://news.example.test/i"
                                 << "Information"
                                 << "En savoir plus" << true;
    // Types are compared with case: "Webinar" is not "webinar" and gets the title and action of a
    // plain information notice.
    QTest::newRow("type case-sensitive") << "Webinar"
                                         << "https://x.example.test"
                                         << "Information"
                                         << "En savoir plus" << true;
    QTest::newRow("empty address") << "info"
                                   << ""
                                   << "Information"
                                   << "En savoir plus" << false;
    // This row and the next ones keep the action button in place but disabled: only http and https
    // addresses may be opened from a notice, whatever its type.
    QTest::newRow("not an address") << "webinar"
                                    << "::not a url::"
                                    << "Webinaire"
                                    << "M'inscrire" << false;
    QTest::newRow("script address") << "info"
                                    << "javascript:alert(1)"
                                    << "Information"
                                    << "En savoir plus" << false;
    QTest::newRow("local file") << "update"
                                << "file:///etc/passwd"
                                << "Mise à jour"
                                << "Installer maintenant" << false;
    QTest::newRow("other scheme") << "info"
                                  << "ftp://files.example.test/a"
                                  << "Information"
                                  << "En savoir plus" << false;
}

void TestNews::noticeLooks()
{
    QFETCH(QString, type);
    QFETCH(QString, url);
    QFETCH(QString, title);
    QFETCH(QString, action);
    QFETCH(bool, enabled);
    notice(type, QDateTime::currentDateTimeUtc().addDays(-1), "Le message", url);
    bool clicked = false;
    QString shownTitle;
    bool hasAction = false;
    bool shownEnabled = false;
    // The handler captures locals by reference. That holds because checkCloudNotifications() runs
    // the dialog to its end before this function goes on.
    closer->handleNext([&](QWidget* w) {
        shownTitle = w->windowTitle();
        QPushButton* act = buttonLabelled(w, action);
        hasAction = act != nullptr;
        shownEnabled = act && act->isEnabled();
        if (shownEnabled) {
            act->click(); // the dialog stays open
            // True only when the action was clicked and the dialog was still visible afterwards,
            // so for disabled rows it stays false and matches enabled.
            clicked = w->isVisible();
        }
        buttonLabelled(w, "Plus tard")->click();
        return true;
    });
    world->window->checkCloudNotifications();
    QCOMPARE(closer->unexpectedCount(), 0);
    QCOMPARE(shownTitle, title);
    QVERIFY(hasAction);
    QCOMPARE(shownEnabled, enabled);
    QCOMPARE(urls.opened, enabled ? QList<QUrl>{QUrl(url)} : QList<QUrl>());
    QCOMPARE(clicked, enabled);
    // "Plus tard" only puts the notice off, so no id may have been written.
    QVERIFY(dismissedIds().isEmpty());
}

void TestNews::listShowsEveryNotice()
{
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-5);
    notice("webinar", base, "Premier", "https://a.example.test");
    notice("info", base.addDays(1), "Second", "javascript:alert(1)");
    notice("update", base.addDays(2), "Troisième", "https://c.example.test");
    // A dismissed notice is still listed.
    QSettings(world->window->notificationStateFile(), QSettings::IniFormat)
        .setValue("notifications", QVariantList{1, 2, 3});
    // A badge is set first, so that the empty badge at the end proves that opening the list
    // cleared it.
    world->window->setIconNotificationOnCloud(3);
    QStringList texts;
    QList<bool> moreEnabled;
    QString title;
    QSize size;
    closer->handleNext([&](QWidget* w) {
        if (w->objectName() != QLatin1String("notificationList"))
            return false;
        title = w->windowTitle();
        size = w->size();
        for (QLabel* l : w->findChildren<QLabel*>())
            texts << l->text();
        // In the list the button reads "En savoir plus" for each type, unlike the single dialog,
        // where a webinar has "M'inscrire" and an update "Installer maintenant".
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("En savoir plus"))
                moreEnabled << b->isEnabled();
        // Clicks the first match, which belongs to the oldest notice; hence only the address of
        // "Premier" is expected in urls.
        buttonLabelled(w, "En savoir plus")->click();
        static_cast<QDialog*>(w)->reject();
        return true;
    });
    world->window->onShowNotifications();
    QCOMPARE(title, QStringLiteral("Notifications Chromalyne"));
    QCOMPARE(size, QSize(500, 300));
    for (const char* t : {"Premier", "Second", "Troisième", "Webinaire", "Information", "Mise à jour"})
        QVERIFY2(texts.contains(t), qPrintable(t));
    // Oldest first: "Second" has a script address, so its button is disabled between two enabled
    // ones.
    QCOMPARE(moreEnabled, QList<bool>({true, false, true}));
    QCOMPARE(urls.opened, QList<QUrl>{QUrl("https://a.example.test")});
    QCOMPARE(badge(), QString());
}

void TestNews::changelogOrder()
{
    // Versions are ordered as decimal numbers, newest first: 1.201, 1.2, 1.19. Comparing them part
    // by part would put 1.19 above 1.2, as 19 is more than 2. 1.3 is above the running version
    // 1.201 and is left out, and so is the German row.
    for (const QVariantList& r : QList<QVariantList>{{1.2, "Deuxième"},
                                                     {1.201, "Dernière"},
                                                     {1.19, "Première"},
                                                     {1.3, "Pas encore"},
                                                     {1.201, "Auf Deutsch", "de"}})
        QVERIFY(world->fx->insertCloud("changelog", {{"version", r[0]},
                                                     {"content", r[1]},
                                                     {"lang", r.value(2, "en")},
                                                     {"dateCreation", QDateTime::currentDateTimeUtc()}}));
    world->window->setIconNotificationOnCloud(2);
    QStringList versions, contents;
    QString title;
    QSize size;
    closer->handleNext([&](QWidget* w) {
        if (w->objectName() != QLatin1String("changelogList"))
            return false;
        title = w->windowTitle();
        size = w->size();
        // Labels that are not named changelogVersion go into contents, so an additional label in
        // the dialog would break the comparison below.
        for (QLabel* l : w->findChildren<QLabel*>())
            (l->objectName() == QLatin1String("changelogVersion") ? versions : contents) << l->text();
        static_cast<QDialog*>(w)->reject();
        return true;
    });
    world->window->onShowChangelogs();
    QCOMPARE(title, QStringLiteral("Mises à jour Chromalyne"));
    QCOMPARE(size, QSize(750, 450));
    QCOMPARE(versions, QStringList({"1.201", "1.2", "1.19"}));
    QCOMPARE(contents, QStringList({"Dernière", "Deuxième", "Première"}));
    QCOMPARE(badge(), QString());
}

// The prompt appears when a newer version has critical 1, even if it is not the newest, or when
// the newest itself has critical 2. {1.5, 1} with {1.6, 0} prompts; {1.5, 2} with {1.6, 0} does
// not.
void TestNews::updateOffer_data()
{
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<bool>("prompt");
    QTest::newRow("older critical, newest not") << QList<QVariantList>{{1.5, 1}, {1.6, 0}} << true;
    QTest::newRow("newest critical 2") << QList<QVariantList>{{1.6, 2}} << true;
    QTest::newRow("newest critical 1") << QList<QVariantList>{{1.6, 1}} << true;
    QTest::newRow("older critical 2 counts not") << QList<QVariantList>{{1.5, 2}, {1.6, 0}} << false;
    QTest::newRow("nothing critical") << QList<QVariantList>{{1.5, 0}, {1.6, 0}} << false;
}

void TestNews::updateOffer()
{
    QFETCH(QList<QVariantList>, rows);
    QFETCH(bool, prompt);
    publishUpdate(rows);
    const int menuBefore = world->window->ui->qtbHelp->menu()->actions().size();
    const int before = closer->handledCount();
    // An answer is queued only when a prompt is expected; queued in the other rows it would remain
    // for the next test and stop it in init().
    if (prompt)
        closer->clickNext(QStringLiteral("Annuler"));
    world->window->verifyUpdate();
    QCOMPARE(closer->handledCount() - before, prompt ? 1 : 0);
    QCOMPARE(closer->unexpectedCount(), 0);
    if (prompt) {
        QCOMPARE(closer->last().title, QStringLiteral("Une nouvelle version du CHROMALYNE™ est disponible."));
        // The text names the newest version, 1.6, even in the row where only 1.5 is critical.
        QCOMPARE(closer->last().text, QStringLiteral("Une nouvelle version du CHROMALYNE™ (1.6) est disponible. Il est "
                                                     "fortement conseillé d'installer la nouvelle version afin "
                                                     "d'utiliser la solution de manière optimale."));
    }
    // The message page, the menu entry and the dot do not depend on the prompt: they are expected
    // in the rows without a critical version too.
    QCOMPARE(noticePages(updateNotice()), 1);
    const QList<QAction*> actions = world->window->ui->qtbHelp->menu()->actions();
    QCOMPARE(actions.size(), menuBefore + 1);
    QCOMPARE(actions.last()->text(), QStringLiteral("Télécharger la nouvelle version"));
    actions.last()->trigger();
    // One single address, the one from the menu entry just triggered, so neither verifyUpdate()
    // nor the cancelled prompt opened anything before it.
    QCOMPARE(urls.opened, QList<QUrl>{QUrl(world->window->softwarePageUrl())});
    QVERIFY(world->window->softwarePageUrl().endsWith(QStringLiteral("/le-logiciel-chromalyne-2/")));
    QCOMPARE(badge(), QStringLiteral("dot"));
    const QImage icon = world->window->ui->qtbHelp->icon().pixmap(64, 64).toImage();
    QVERIFY(icon.pixelColor(62, 12).red() > 200 && icon.pixelColor(62, 12).green() < 60);
    // Cancel fetched nothing.
    QVERIFY(urls.opened.size() == 1);
    // init() does not reset the menu, and another entry would be added to it by the next
    // verifyUpdate().
    world->window->ui->qtbHelp->menu()->removeAction(actions.last());
}

void TestNews::updateNotAboveRunningVersion()
{
    publishUpdate({{1.6, 1}});
    // 1.6 is critical but below 1.7, so no prompt may appear. The page, the dot and the menu entry
    // are still expected, as they do not depend on the running version.
    world->window->settings->setValue("Version", "1.7");
    const int before = closer->handledCount();
    world->window->verifyUpdate();
    // Put back before the checks: a failing QCOMPARE returns at once and would leave 1.7 as the
    // running version for the tests that follow.
    world->window->settings->setValue("Version", "1.201");
    QCOMPARE(closer->handledCount(), before);
    QCOMPARE(noticePages(updateNotice()), 1);
    QCOMPARE(badge(), QStringLiteral("dot"));
    QAction* last = world->window->ui->qtbHelp->menu()->actions().last();
    QCOMPARE(last->text(), QStringLiteral("Télécharger la nouvelle version"));
    world->window->ui->qtbHelp->menu()->removeAction(last);

    // Nothing newer: nothing at all.
    world->fx->clearCloud({"Logiciel_version"});
    // Takes away the dot left by the first half, so that the empty badge below says something
    // about this second call.
    world->window->setIconNotificationOnCloud(0);
    const int menu = world->window->ui->qtbHelp->menu()->actions().size();
    world->window->verifyUpdate();
    QCOMPARE(world->window->ui->qtbHelp->menu()->actions().size(), menu);
    QCOMPARE(badge(), QString());
}

// Only the first row may write a file. The others fail for one reason each: the signature, a
// cancelled folder choice, or a file name that is more than a bare name.
void TestNews::updateDownload_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("chooseFolder");
    QTest::addColumn<bool>("goodSignature");
    QTest::addColumn<bool>("written");
    QTest::newRow("verified package") << "Chromalyne-%1.zip" << true << true << true;
    QTest::newRow("bad signature") << "Chromalyne-%1.zip" << true << false << false;
    QTest::newRow("folder choice cancelled") << "Chromalyne-%1.zip" << false << true << false;
    QTest::newRow("name leaving the folder") << "../Chromalyne-%1.zip" << true << true << false;
    QTest::newRow("name with a folder") << "sub/Chromalyne-%1.zip" << true << true << false;
}

void TestNews::updateDownload()
{
    QFETCH(QString, name);
    QFETCH(bool, chooseFolder);
    QFETCH(bool, goodSignature);
    QFETCH(bool, written);
    // Each run stores its package under a name of its own, so objects left in the store by earlier
    // runs do not get in the way.
    name = name.arg(StoreTestEnv::unique("pkg"));
    QByteArray package(50000, '\0');
    // Bytes that change from one position to the next (0, 37, 74 and so on, modulo 253), so a
    // truncated or shifted download cannot equal the original.
    for (int i = 0; i < package.size(); ++i)
        package[i] = char((i * 37) % 253);
    using namespace StoreTestEnv;
    QVERIFY(putObject(STORAGE_tools::SOFTWARE_BUCKET, name, package));
    // The bad signature is made with the right key but over the first ten bytes only. It is well
    // formed, and only checking it against the whole package can reject it.
    QVERIFY(putObject(STORAGE_tools::SOFTWARE_BUCKET, name + ".sig",
                      signWithPem(env("CHROMALYNE_TEST_UPDATE_KEY"), goodSignature ? package : package.left(10))));
    publishUpdate({{1.6, 1, "https://help.example.test/new", name}});

    QTemporaryDir root;
    // The chosen folder lies one level below root, so a file written through "../" would land in
    // root and be found by entriesBelow().
    const QString chosen = root.path() + "/chosen";
    QVERIFY(QDir().mkpath(chosen));
    // The answers are used in the order queued: first Ok for the prompt, then the folder dialog.
    closer->clickNext(QMessageBox::Ok);
    if (chooseFolder)
        closer->selectFileNext(chosen);
    else
        closer->rejectNext();
    world->window->verifyUpdate();
    QTest::qWait(200);
    const QStringList files = entriesBelow(root.path());
    if (written) {
        // The exact list also proves that no temporary or signature file stays beside the package.
        QCOMPARE(files, QStringList({"/chosen", "/chosen/" + name}));
        QFile f(chosen + "/" + name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), package);
        // After a successful download the help page of the version is opened first, then the
        // folder holding the package.
        QCOMPARE(urls.opened, QList<QUrl>({QUrl("https://help.example.test/new"), QUrl::fromLocalFile(chosen)}));
    } else {
        // A refused or cancelled download leaves the folder empty and opens neither the help page
        // nor the folder.
        QCOMPARE(files, QStringList({"/chosen"}));
        QVERIFY(urls.opened.isEmpty());
        QVERIFY(!QFile::exists(root.path() + "/" + QFileInfo(name).fileName()));
        if (!goodSignature)
            QVERIFY(!world->window->sqlTools->storage()->lastUpdateError().isEmpty());
    }
    // Both queued answers were used, so the folder dialog was reached even in the rows that end
    // without a file.
    QCOMPARE(closer->pendingAnswers(), 0);
    QCOMPARE(closer->unexpectedCount(), 0);
    world->window->ui->qtbHelp->menu()->removeAction(world->window->ui->qtbHelp->menu()->actions().last());
}

int main(int argc, char** argv)
{
    // Set before QApplication is created, because the locale is taken from the environment at
    // startup. LC_ALL takes precedence over LANG and the other LC_ variables, so the machine's own
    // settings do not change which rows are shown.
    qputenv("LC_ALL", "de_DE.UTF-8");
    qputenv("LANG", "de_DE.UTF-8");
    QApplication app(argc, argv);
    TestNews test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_news.moc"
