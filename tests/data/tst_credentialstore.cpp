/*
 * Tests credential storage at three levels: the in-memory store, the keychain store over a
 * scripted backend that can hold, fail or lock, and the same store over a real keyring. The
 * program runs twice: without its marker variable main() launches a private D-Bus session, which
 * starts this same executable again, and that inner run executes the slots. Slots that use the
 * real keyring mostly share one store and a service name drawn at random in initTestCase(), while
 * the scripted ones build their own. The slot that locks the keyring has to run last, because
 * nothing unlocks it again.
 */
#include <credentialstore.h>
#include <dbfixture.h>
#include <heldcredentialbackend.h>
#include <sql_tools.h>
#include <utilisateur.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

// The credential stores: the in-memory one of the unit tests and the system's one
// (QtKeychain over the Secret Service). The system store runs against a real gnome-keyring
// on a private D-Bus session: main() starts the test again inside `dbus-run-session` with a
// throwaway keyring in a temporary HOME, so the user's own keyring is never reached.
Q_DECLARE_METATYPE(CredentialStore::Status)

namespace {

// Only the presence of this variable counts. It makes main() run the tests instead of opening yet
// another session, so the restart happens once.
const char kInside[] = "CHROMALYNE_PRIVATE_KEYRING";
const char kOuterBus[] = "CHROMALYNE_OUTER_SESSION_BUS";
// Carries the random keyring password as far as the shell script, which pipes it to the daemon and
// unsets it before the tests start.
const char kUnlock[] = "CHROMALYNE_KEYRING_UNLOCK";

// The entry as the Secret Service holds it, read with libsecret's own tool.
QString secretToolLookup(const QString& service, const QString& key)
{
    QProcess p;
    // An entry is found by two attributes: the store's service name is looked up as "server" and
    // the entry key as "user".
    p.start(QStringLiteral("secret-tool"),
            {QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), key});
    // secret-tool exits with a non-zero code when it finds no entry, so an absent entry comes back
    // as a null string. QString comparison treats null and empty alike, which is why callers may
    // compare with QString().
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return QString();
    // Not trimmed, so the comparisons also notice a stray character at either end of the secret.
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestCredentialStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void privateSession();
    void memoryStore();
    void keychainRoundTrip_data();
    void keychainRoundTrip();
    void keychainFromAnyThread();
    void writeNotSucceedingIsSetBack_data();
    void writeNotSucceedingIsSetBack();
    void unansweredReadChangesNothing();
    void lockedKeyringIsTold();
    void keychainEntryIsInSecretService();
    void mailPasswordInSystemStore();
    // Last: it leaves the private keyring locked.
    void lockedSecretServiceIsTold();

private:
    // Created once in initTestCase() for the real keyring. main() declares the test object after
    // the application object, so the store is destroyed while the application still exists.
    std::unique_ptr<KeychainCredentialStore> store;
    QString service;
};

void TestCredentialStore::initTestCase()
{
    // When initTestCase() fails, Qt Test runs none of the test slots, so without the marker no
    // keyring is touched.
    QVERIFY2(qEnvironmentVariableIsSet(kInside), "must run inside the private keyring session");
    service = QStringLiteral("chromalyne-test-%1").arg(QRandomGenerator::global()->generate());
    // The second argument is the longest wait for an answer, in milliseconds. A real daemon gets
    // 10 seconds here, while the timeout tests use 200 to get there quickly.
    store = std::make_unique<KeychainCredentialStore>(service, 10000);
}

void TestCredentialStore::privateSession()
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY(!bus.isEmpty());
    // Without an outer bus the saved address is empty. The current one was just found not to be,
    // so the two still differ.
    QVERIFY2(bus != qgetenv(kOuterBus), "the test reached the outer session bus");
    QVERIFY(qgetenv(kUnlock).isEmpty());
}

void TestCredentialStore::memoryStore()
{
    MemoryCredentialStore m;
    // The buffer starts with junk to show that a read without success clears it, so a caller
    // cannot take an old value for a fresh one.
    QString s = QStringLiteral("stale");
    QCOMPARE(m.read(QStringLiteral("k"), &s), CredentialStore::Status::NotFound);
    QVERIFY(s.isEmpty());
    QVERIFY(m.remove(QStringLiteral("k")));
    QCOMPARE(m.write(QStringLiteral("k"), QStringLiteral("a")), CredentialStore::Status::Ok);
    QCOMPARE(m.write(QStringLiteral("k"), QStringLiteral("b")), CredentialStore::Status::Ok);
    QCOMPARE(m.read(QStringLiteral("k"), &s), CredentialStore::Status::Ok);
    QCOMPARE(s, QStringLiteral("b"));
    m.setFailing(true);
    QCOMPARE(m.read(QStringLiteral("k"), &s), CredentialStore::Status::Failed);
    QVERIFY(s.isEmpty());
    QCOMPARE(m.write(QStringLiteral("k"), QStringLiteral("c")), CredentialStore::Status::Failed);
    QVERIFY(!m.remove(QStringLiteral("k")));
    m.setFailing(false);
    // Neither the refused write of "c" nor the refused removal may have touched the entry, so "b"
    // from the last accepted write is still there.
    QCOMPARE(m.value(QStringLiteral("k")), QStringLiteral("b"));
    // Entries are found by this exact text. Another format would leave passwords already stored in
    // keyrings unreachable.
    QCOMPARE(CredentialStore::mailPasswordKey(7), QStringLiteral("utilisateur-7-mail"));
}

void TestCredentialStore::keychainRoundTrip_data()
{
    QTest::addColumn<QString>("secret");
    QTest::newRow("ascii") << QStringLiteral("s3cret-Pa55");
    QTest::newRow("accents and symbols") << QStringLiteral("mötdepässe€ 'quoted' \"x\" ;--");
    // An empty secret is still an entry: reading it back must answer Ok with an empty text, not
    // NotFound.
    QTest::newRow("empty") << QString();
}

void TestCredentialStore::keychainRoundTrip()
{
    QFETCH(QString, secret);
    const QString key = CredentialStore::mailPasswordKey(41);
    // All rows use the same key, and a row that stopped half-way may have left its entry. Removing
    // an absent entry succeeds, so this works in both cases.
    QVERIFY(store->remove(key));
    QString read = QStringLiteral("stale");
    QCOMPARE(store->read(key, &read), CredentialStore::Status::NotFound);
    QVERIFY(read.isEmpty());

    QCOMPARE(store->write(key, QStringLiteral("first")), CredentialStore::Status::Ok);
    QCOMPARE(store->write(key, secret), CredentialStore::Status::Ok); // replaces
    QCOMPARE(store->read(key, &read), CredentialStore::Status::Ok);
    QCOMPARE(read, secret);

    // Entries are per key: another user's entry is not touched.
    const QString other = CredentialStore::mailPasswordKey(42);
    QCOMPARE(store->write(other, QStringLiteral("other")), CredentialStore::Status::Ok);
    QVERIFY(store->remove(key));
    QCOMPARE(store->read(key, &read), CredentialStore::Status::NotFound);
    QCOMPARE(store->read(other, &read), CredentialStore::Status::Ok);
    QCOMPARE(read, QStringLiteral("other"));
    QVERIFY(store->remove(other));
    QVERIFY(store->remove(other)); // already gone: still a success
}

void TestCredentialStore::keychainFromAnyThread()
{
    // The interface thread blocks in a wait without processing events while a pool job
    // uses the store, as the user object does around its database jobs.
    const QString key = CredentialStore::mailPasswordKey(43);
    KeychainCredentialStore* s = store.get();
    QFuture<bool> w =
        QtConcurrent::run([s, key]() { return s->write(key, QStringLiteral("pool")) == CredentialStore::Status::Ok; });
    // This wait does not run the thread's event loop. A store that needed the main thread to
    // deliver its answers would get stuck or time out here.
    w.waitForFinished();
    QVERIFY(w.result());
    QFuture<QString> r = QtConcurrent::run([s, key]() {
        QString v;
        // The marker differs from the text written, so a failed read shows up in the comparison
        // below.
        return s->read(key, &v) == CredentialStore::Status::Ok ? v : QStringLiteral("<failed>");
    });
    r.waitForFinished();
    QCOMPARE(r.result(), QStringLiteral("pool"));
    QString v;
    QCOMPARE(s->read(key, &v), CredentialStore::Status::Ok);
    QCOMPARE(v, QStringLiteral("pool"));
    QVERIFY(s->remove(key));
}

// A write the caller is told did not succeed never stays: whether the keyring answers after the
// store gave up, or answers the call with a failure (its D-Bus call timed out) and writes all
// the same afterwards, the entry ends as it was before, also when the store had to read it
// first; two such writes set back the same.
void TestCredentialStore::writeNotSucceedingIsSetBack_data()
{
    QTest::addColumn<QString>("before"); // "" no entry
    // True when the test reads the entry through the store before writing. Otherwise the store
    // itself has to read it first to learn what to set back.
    QTest::addColumn<bool>("knownBefore");
    // True when the backend keeps the writes unanswered until release(). Those rows expect
    // TimedOut, the others Failed.
    QTest::addColumn<bool>("held");
    // True when the backend answers a write with a failure but stores its secret all the same
    // afterwards.
    QTest::addColumn<bool>("writtenAfterFailure");
    QTest::addColumn<int>("writes");
    QTest::addColumn<CredentialStore::Status>("told");
    QTest::newRow("late answer, entry read before")
        << "ancien" << true << true << false << 1 << CredentialStore::Status::TimedOut;
    QTest::newRow("late answer, entry read first")
        << "ancien" << false << true << false << 1 << CredentialStore::Status::TimedOut;
    QTest::newRow("late answer, no entry") << "" << false << true << false << 1 << CredentialStore::Status::TimedOut;
    QTest::newRow("call timed out after the store gave up, then written")
        << "ancien" << true << true << true << 1 << CredentialStore::Status::TimedOut;
    QTest::newRow("call timed out after the store gave up, then written, no entry")
        << "" << false << true << true << 1 << CredentialStore::Status::TimedOut;
    QTest::newRow("call failed in time, then written")
        << "ancien" << false << false << true << 1 << CredentialStore::Status::Failed;
    QTest::newRow("call failed in time, then written, no entry")
        << "" << true << false << true << 1 << CredentialStore::Status::Failed;
    // With two writes the second must also set back "ancien", and not "nouveau 0" left by the
    // first.
    QTest::newRow("two writes timed out, both written")
        << "ancien" << true << true << true << 2 << CredentialStore::Status::TimedOut;
    QTest::newRow("two writes failed, both written, no entry")
        << "" << true << false << true << 2 << CredentialStore::Status::Failed;
}

void TestCredentialStore::writeNotSucceedingIsSetBack()
{
    QFETCH(QString, before);
    QFETCH(bool, knownBefore);
    QFETCH(bool, held);
    QFETCH(bool, writtenAfterFailure);
    QFETCH(int, writes);
    QFETCH(CredentialStore::Status, told);
    auto backend = std::make_shared<HeldCredentialBackend>(false);
    const QString key = CredentialStore::mailPasswordKey(45);
    if (!before.isEmpty())
        backend->setEntry(key, before);
    // Keeps a missing entry apart from one that holds an empty text, which a default of QString()
    // would blur.
    const QString none = QStringLiteral("<none>");
    const QString expected = before.isEmpty() ? none : before;
    KeychainCredentialStore keyring(service, 200, backend);
    if (knownBefore) {
        QString read;
        QCOMPARE(keyring.read(key, &read),
                 before.isEmpty() ? CredentialStore::Status::NotFound : CredentialStore::Status::Ok);
        QCOMPARE(read, before);
    }
    if (held)
        backend->holdWrites();
    backend->failWritesWrittenAfter(writtenAfterFailure);
    for (int i = 0; i < writes; ++i) {
        QElapsedTimer waited;
        waited.start();
        // The number in the secret lets each started operation be matched to its write further
        // down.
        QCOMPARE(keyring.write(key, QStringLiteral("nouveau %1").arg(i)), told);
        if (held)
            QVERIFY(waited.elapsed() >= 150); // the coarse timer may fire a little early
    }
    backend->release();
    // The setting back can still be under way after write() has returned, so these checks poll.
    // The entry is compared last, since it may hold a passing value until nothing waits and no
    // write is pending.
    QTRY_COMPARE(backend->waiting(), 0);
    QTRY_COMPARE(backend->writesPending(), 0);
    QTRY_COMPARE(backend->entry(key).value_or(none), expected);
    // Each write that started (after the read that tells what to set back) is followed by its
    // setting back.
    const QList<HeldCredentialBackend::Started> ops = backend->started();
    // One read, then a write and its setting back for each write: 3 operations for one write, 5
    // for two. The total is the same whoever asked for the read, so a known entry is not read
    // again.
    QCOMPARE(ops.size(), 1 + 2 * writes);
    QCOMPARE(ops.first().op, CredentialBackend::Op::Read);
    for (int i = 0; i < writes; ++i) {
        QCOMPARE(ops[1 + 2 * i].op, CredentialBackend::Op::Write);
        QCOMPARE(ops[1 + 2 * i].secret, QStringLiteral("nouveau %1").arg(i));
        const HeldCredentialBackend::Started back = ops[2 + 2 * i];
        // An absent entry is set back by removal, an existing one by writing its old secret. The
        // secret recorded for a removal is empty, which matches an empty "before".
        QCOMPARE(back.op, before.isEmpty() ? CredentialBackend::Op::Remove : CredentialBackend::Op::Write);
        QCOMPARE(back.secret, before);
    }
    // Leaves time for a stray late write to show up before the entry is compared once more.
    QTest::qWait(50);
    QCOMPARE(backend->entry(key).value_or(none), expected);

    // The store works on once the keyring answers.
    backend->failWritesWrittenAfter(false);
    QCOMPARE(keyring.write(key, QStringLiteral("enfin")), CredentialStore::Status::Ok);
    QCOMPARE(backend->entry(key).value_or(QString()), QStringLiteral("enfin"));
    // The write itself is the last operation started: a write that succeeds is not followed by a
    // setting back.
    QCOMPARE(backend->started().last().secret, QStringLiteral("enfin"));
}

// A locked keyring opens nothing: each operation says so and changes nothing, and a write
// whose earlier entry cannot be read is not even started.
void TestCredentialStore::lockedKeyringIsTold()
{
    auto backend = std::make_shared<HeldCredentialBackend>(false);
    const QString key = CredentialStore::mailPasswordKey(48);
    backend->setEntry(key, QStringLiteral("gardé"));
    backend->setLocked(true);
    KeychainCredentialStore keyring(service, 2000, backend);
    QString read = QStringLiteral("stale");
    QCOMPARE(keyring.read(key, &read), CredentialStore::Status::Locked);
    QVERIFY(read.isEmpty());
    QCOMPARE(keyring.write(key, QStringLiteral("nouveau")), CredentialStore::Status::Locked);
    CredentialStore::Status why = CredentialStore::Status::Ok;
    QVERIFY(!keyring.remove(key, &why));
    QCOMPARE(why, CredentialStore::Status::Locked);
    QTest::qWait(50);
    // The read, the read ahead of the write, and the removal make 3. A fourth would mean that the
    // write had been started in spite of the lock.
    QCOMPARE(backend->started().size(), 3);
    QCOMPARE(backend->started()[1].op, CredentialBackend::Op::Read);
    QCOMPARE(backend->entry(key).value_or(QString()), QStringLiteral("gardé"));

    backend->setLocked(false);
    // The same store object succeeds once the keyring is open, so an earlier Locked answer does
    // not stick to it.
    QVERIFY(keyring.remove(key, &why));
    QCOMPARE(why, CredentialStore::Status::Ok);
    QVERIFY(!backend->entry(key));
}

void TestCredentialStore::unansweredReadChangesNothing()
{
    // With true the backend holds its answers from the start, reads and removals included. With
    // false, as in the other tests, reads are answered at once.
    auto backend = std::make_shared<HeldCredentialBackend>(true);
    const QString key = CredentialStore::mailPasswordKey(46);
    backend->setEntry(key, QStringLiteral("gardé"));
    KeychainCredentialStore held(service, 200, backend);
    QString read = QStringLiteral("stale");
    QCOMPARE(held.read(key, &read), CredentialStore::Status::TimedOut);
    QVERIFY(read.isEmpty());
    QVERIFY(!held.remove(CredentialStore::mailPasswordKey(47)));
    backend->release();
    QTRY_COMPARE(backend->waiting(), 0);
    QTest::qWait(100);
    QCOMPARE(backend->started().size(), 2); // nothing started for the late answers
    QCOMPARE(backend->entry(key).value_or(QString()), QStringLiteral("gardé"));
}

void TestCredentialStore::keychainEntryIsInSecretService()
{
    const QString key = CredentialStore::mailPasswordKey(44);
    QCOMPARE(store->write(key, QStringLiteral("visible-to-libsecret")), CredentialStore::Status::Ok);
    // Asking through another program shows that the secret really reached the Secret Service and
    // does not merely sit in the store's memory.
    QCOMPARE(secretToolLookup(service, key), QStringLiteral("visible-to-libsecret"));
    QVERIFY(store->remove(key));
    QCOMPARE(secretToolLookup(service, key), QString());
}

// The program's own path, through SQL_tools' default store, against the local database
// server: the password lands in the keyring and never in the row, and a password left
// compressed in the row by an earlier installation moves into the keyring on first login.
void TestCredentialStore::mailPasswordInSystemStore()
{
    DbFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    fx.clearLocal({"utilisateur"});
    SQL_tools sql;
    // The lookups below only make sense if SQL_tools uses the system store by default, so this is
    // settled first.
    QCOMPARE(sql.credentialStore(), CredentialStore::system());
    // The default store files its entries under the program's own service name, not the random one
    // of this test. Only the private keyring keeps them apart from the user's.
    const QString systemService = KeychainCredentialStore::defaultService();

    const uint id = fx.insertLocal("utilisateur",
                                   {{"nom", "Martin"}, {"prenom", "Anne"}, {"mailMdp", qCompress(QByteArray("old"))}});
    QVERIFY(id > 0);
    // The row still holds the compressed "old". Saving must put the new password in the keyring
    // and also clear that column.
    QVERIFY(sql.updateUtilisateurMailData("anne@cabinet.test", "n0uveau", "smtp.cabinet.test", 1, id));
    QCOMPARE(secretToolLookup(systemService, CredentialStore::mailPasswordKey(id)), QStringLiteral("n0uveau"));
    QVERIFY(fx.scalarLocal("SELECT mailMdp FROM utilisateur WHERE idUtilisateur = ?", {id}).isNull());

    // A row of an earlier installation.
    const uint legacy = fx.insertLocal("utilisateur", {{"nom", "Durand"},
                                                       {"mail", "paul@cabinet.test"},
                                                       {"mailMdp", qCompress(QStringLiteral("héritage").toUtf8())}});
    QVERIFY(legacy > 0);
    utilisateur user(&sql);
    QVERIFY(user.connect(legacy));
    QCOMPARE(user.mailMdp, QStringLiteral("héritage"));
    QCOMPARE(secretToolLookup(systemService, CredentialStore::mailPasswordKey(legacy)), QStringLiteral("héritage"));
    QVERIFY(fx.scalarLocal("SELECT mailMdp FROM utilisateur WHERE idUtilisateur = ?", {legacy}).isNull());
    // The column is NULL by now, so a second login can get the password only from the keyring.
    utilisateur again(&sql);
    QVERIFY(again.connect(legacy));
    QCOMPARE(again.mailMdp, QStringLiteral("héritage"));

    QVERIFY(sql.deleteUserMailDate(id));
    QCOMPARE(secretToolLookup(systemService, CredentialStore::mailPasswordKey(id)), QString());
    QVERIFY(CredentialStore::system()->remove(CredentialStore::mailPasswordKey(legacy)));
}

// The real keyring, locked: libsecret reports the entry as missing and its removal as done
// while it stays; the store tells the truth, and the entry is still there, locked.
void TestCredentialStore::lockedSecretServiceIsTold()
{
    const QString key = CredentialStore::mailPasswordKey(49);
    QCOMPARE(store->write(key, QStringLiteral("verrouillé")), CredentialStore::Status::Ok);
    QDBusMessage lock = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    // Lock takes a list of object paths. The "default" alias stands for the collection in which
    // the entry was just stored.
    lock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/secrets/aliases/default")});
    const QDBusMessage locked = QDBusConnection::sessionBus().call(lock, QDBus::Block, 10000);
    QVERIFY2(locked.type() == QDBusMessage::ReplyMessage, qPrintable(locked.errorMessage()));

    // This store has not read the entry before, so its answer has to come from the keyring and not
    // from anything the shared store may remember.
    KeychainCredentialStore fresh(service, 10000);
    QString read = QStringLiteral("stale");
    QCOMPARE(fresh.read(key, &read), CredentialStore::Status::Locked);
    QVERIFY(read.isEmpty());
    CredentialStore::Status why = CredentialStore::Status::Ok;
    QVERIFY(!store->remove(key, &why));
    QCOMPARE(why, CredentialStore::Status::Locked);
    QCOMPARE(store->write(key, QStringLiteral("autre")), CredentialStore::Status::Locked);

    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // Qt can put this map type into a D-Bus message only once it is registered, so this has to
    // come before the arguments are added.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    search << QVariant::fromValue(
        QMap<QString, QString>{{QStringLiteral("server"), service}, {QStringLiteral("user"), key}});
    const QDBusMessage items = QDBusConnection::sessionBus().call(search, QDBus::Block, 10000);
    QCOMPARE(items.arguments().size(), 2);
    // SearchItems answers with the unlocked items first and the locked ones second. Counts of 0
    // and 1 show that the entry outlived the refused removal and is still locked.
    QCOMPARE(qdbus_cast<QList<QDBusObjectPath>>(items.arguments().at(0)).size(), 0);
    QCOMPARE(qdbus_cast<QList<QDBusObjectPath>>(items.arguments().at(1)).size(), 1);
}

// Outside the private session: start it, with a fresh HOME and keyring, and run this same
// program inside it.
static int runInPrivateKeyring(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            fprintf(stderr, "FAIL: %s is missing (packages dbus, gnome-keyring, libsecret-tools)\n", tool);
            return 1;
        }
    }
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("run"))) {
        fprintf(stderr, "FAIL: no temporary folder\n");
        return 1;
    }
    // XDG_RUNTIME_DIR is expected to be open to its owner alone (mode 0700).
    QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Has to come before the loop below, which removes the variable that is copied here.
    env.insert(QString::fromLatin1(kOuterBus), env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
    // With these gone, the inner programs cannot find the outer bus, a running keyring daemon or
    // the desktop, and no prompt can open on the user's screen.
    for (const char* var : {"DBUS_SESSION_BUS_ADDRESS", "GNOME_KEYRING_CONTROL", "DISPLAY", "WAYLAND_DISPLAY",
                            "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
        env.remove(QString::fromLatin1(var));
    // The XDG folders are redirected as well as HOME, since a value inherited for one of them
    // would win over HOME.
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    env.insert(QString::fromLatin1(kInside), QStringLiteral("1"));
    // 64 random bits in base 36 give at most 13 letters and digits, with nothing the shell could
    // misread.
    env.insert(QString::fromLatin1(kUnlock), QString::number(QRandomGenerator::system()->generate64(), 36));

    // printf '%s' adds no line feed, which would otherwise be taken as part of the password. The
    // daemon ends the pipe, so set -e stops the script if it fails. The final exec replaces the
    // shell, which makes the test's exit code that of the session.
    const QString script = QStringLiteral("set -e\n"
                                          "printf '%s' \"$CHROMALYNE_KEYRING_UNLOCK\" | gnome-keyring-daemon --unlock "
                                          "--components=secrets >/dev/null\n"
                                          "unset CHROMALYNE_KEYRING_UNLOCK\n"
                                          "exec \"$@\"\n");
    // After the script, "sh" becomes $0 and what follows becomes "$@", so the script ends by
    // running this executable with the arguments added below.
    QStringList args{QStringLiteral("--"), QStringLiteral("sh"),
                     QStringLiteral("-c"), script,
                     QStringLiteral("sh"), QCoreApplication::applicationFilePath()};
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("dbus-run-session"), args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(110000)) {
        fprintf(stderr, "FAIL: the private keyring session did not run to its end\n");
        p.kill();
        p.waitForFinished(5000);
        return 1;
    }
    // exitCode() has a meaning only after a normal exit, so a crash is turned into 1.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 1;
}

int main(int argc, char** argv)
{
    // Decided before any application object exists, because each branch creates its own and a
    // process may hold only one at a time.
    if (!qEnvironmentVariableIsSet(kInside))
        return runInPrivateKeyring(argc, argv);
    QCoreApplication app(argc, argv);
    TestCredentialStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_credentialstore.moc"
