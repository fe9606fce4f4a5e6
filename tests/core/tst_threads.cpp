// Logins from several threads at once, and the stores and the task table used from worker
// tasks and the GUI thread at the same time. Built a second time with ThreadSanitizer
// (core_threads_tsan) so that a missing lock shows up as a report, not as luck. The
// threads are plain std::threads: the hand-off inside Qt's thread pool is invisible to
// the sanitizer and would read as a race of its own.
#include "AccountService.h"
#include "CoreFixture.h"
#include "LoadUserSession.h"
#include "LoginTask.h"
#include "SignalWait.h"
#include "StorageCipher.h"
#include "StorageInterface.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

const int kUsers = 4;
const int kWorkers = 4;
const int kRounds = 40;

QString userName(int i)
{
    return QStringLiteral("user%1").arg(i);
}

QString passwordOf(const QString& user)
{
    return user + QStringLiteral("-pw");
}

// Counts answers where they arrive and remembers whether any arrived off the GUI thread.
struct LoginAnswers {
    std::atomic<int> total { 0 };
    std::atomic<int> successes { 0 };
    std::atomic<bool> offGuiThread { false };

    void connectTo(Core* core, QObject* context)
    {
        QObject::connect(core, &Core::userLoggedIn, context, [this](const QVariantMap& answer) {
            if (QThread::currentThread() != qApp->thread())
                offGuiThread = true;
            if (answer.value("success").toBool())
                ++successes;
            ++total;
        });
    }
};

// Runs each job on its own thread; the caller joins them.
std::vector<std::thread> startAll(const std::vector<std::function<void()>>& jobs)
{
    std::vector<std::thread> threads;
    for (const auto& job : jobs)
        threads.emplace_back(job);
    return threads;
}

void joinAll(std::vector<std::thread>& threads)
{
    for (auto& thread : threads)
        thread.join();
}

// Logins of the given users, each on its own thread at the same moment.
std::vector<std::thread> logInAtOnce(Core* core, const QStringList& users)
{
    std::vector<std::function<void()>> jobs;
    for (const QString& user : users) {
        auto task = std::make_shared<LoginTask>(user, passwordOf(user), core->accounts());
        jobs.push_back([task] { task->run(); });
    }
    return startAll(jobs);
}

} // namespace

class ThreadsTest : public QObject {
    Q_OBJECT

private slots:
    void loginsAtOnce()
    {
        CoreFixture f;
        for (int i = 0; i < kUsers; ++i) {
            const QString name = userName(i);
            f.core->userRegister(
                { { "username", name }, { "password", passwordOf(name) }, { "password2", passwordOf(name) } });
        }
        LoginAnswers answers;
        answers.connectTo(f.core, &f.host);
        // Different users at once: exactly one of them becomes the active user.
        QStringList users;
        for (int i = 0; i < kUsers; ++i)
            users << userName(i);
        auto threads = logInAtOnce(f.core, users);
        QTRY_COMPARE_WITH_TIMEOUT(answers.total.load(), kUsers, 60000);
        joinAll(threads);
        QCOMPARE(answers.successes.load(), 1);
        QVERIFY(!answers.offGuiThread);
        const QString active = f.core->userActive();
        QVERIFY(active.startsWith("user"));

        // The active user again from several threads: every one succeeds.
        QStringList same;
        for (int i = 0; i < kUsers; ++i)
            same << active;
        threads = logInAtOnce(f.core, same);
        QTRY_COMPARE_WITH_TIMEOUT(answers.total.load(), 2 * kUsers, 60000);
        joinAll(threads);
        QCOMPARE(answers.successes.load(), 1 + kUsers);
        QCOMPARE(f.core->userActive(), active);
    }

    // Several tenders' sessions prepared at the same moment: whichever opening ends last,
    // the session the controller names is the one whose store it holds. Each session
    // store carries its own key as a marker to tell them apart.
    void sessionOpeningsAtOnce()
    {
        const QStringList keys { "t:1", "t:2", "t:3", "t:4" };
        for (int round = 0; round < 3; ++round) {
            CoreFixture f;
            f.logIn("ana", "pw");
            QVERIFY(QDir().mkpath(f.ws.filePath("data/sessions")));
            for (const QString& key : keys) {
                StorageCipher marked;
                QVERIFY(marked.open(f.ws.filePath("data/sessions").toUtf8() + "::" + key.toLatin1(), key.toLatin1()));
                QCOMPARE(marked.set("marker", key.toLatin1()), 1);
            }
            // The first round starts without a session store, the others reopen the one held.
            if (round > 0) {
                LoadUserSession first(f.core, { { "key", "t:1" } });
                first.run();
            }
            std::vector<std::unique_ptr<LoadUserSession>> tasks;
            std::vector<std::function<void()>> jobs;
            for (const QString& key : keys) {
                tasks.push_back(std::make_unique<LoadUserSession>(f.core, QVariantMap { { "key", key } }));
                LoadUserSession* task = tasks.back().get();
                jobs.push_back([task] { task->run(); });
            }
            auto threads = startAll(jobs);
            joinAll(threads);
            QVERIFY(f.core->session());
            QVERIFY(keys.contains(f.core->userSessionName()));
            QCOMPARE(CoreFixture::storedText(f.core->session()->get("marker")), f.core->userSessionName());
        }
    }

    void storesFromWorkersAndGuiThread()
    {
        CoreFixture f;
        f.logIn("ana", "pw");
        auto* opening = new LoadUserSession(f.core, { { "key", "shared" } });
        opening->run();
        delete opening;
        QVERIFY(f.core->session());
        f.core->tasks()->registerTask("t", kWorkers * kRounds, {});

        Core* core = f.core;
        std::atomic<int> failures { 0 };
        std::vector<std::function<void()>> jobs;
        for (int w = 0; w < kWorkers; ++w) {
            jobs.push_back([core, w, &failures] {
                const auto app = core->storage();
                const auto session = core->session();
                for (int r = 0; r < kRounds; ++r) {
                    const QByteArray key = QByteArray("w") + QByteArray::number(w) + ":" + QByteArray::number(r);
                    if (app->set(key, key) != 1 || session->set(key, key) != 1)
                        ++failures;
                    if (CoreFixture::storedText(app->get(key)).toLatin1() != key)
                        ++failures;
                    core->setTaskStatus("t", QString::fromLatin1(key), true);
                    core->tasks()->addData("t", { { "key", QString::fromLatin1(key) } });
                    core->isTaskDone("t");
                    core->userSessionName();
                    core->logEvent("worker event");
                }
            });
        }
        auto threads = startAll(jobs);
        // Meanwhile the GUI thread works the same stores and properties.
        for (int r = 0; r < kRounds; ++r) {
            const QByteArray key = "gui:" + QByteArray::number(r);
            QCOMPARE(f.appStore->set(key, key), 1);
            QCOMPARE(f.core->session()->set(key, key), 1);
            f.core->userActive();
            f.core->proxyJson();
            f.core->setAccessToken(QString::number(r));
            f.core->context()->sessionRefusal({ { "key", "shared" } }, "shared", "not loaded");
            f.appStore->keys("gui:");
            QCoreApplication::processEvents();
        }
        joinAll(threads);
        QCOMPARE(failures.load(), 0);
        QCOMPARE(f.core->session()->keys("w").size(), kWorkers * kRounds);
        QCOMPARE(f.appStore->keys("gui:").size(), kRounds);
        QCOMPARE(f.core->tasks()->entry("t").value("status").toMap().size(), kWorkers * kRounds);
        QCOMPARE(f.core->tasks()->entry("t").value("data").toList().size(), kWorkers * kRounds);
    }
};

QTEST_MAIN(ThreadsTest)
#include "tst_threads.moc"
