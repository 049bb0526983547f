#include "accounts/NetworkCookie.h"
#include "accounts/login/NeteaseLoginSource.h"
#include "shell/core/LogHandler.h"
#include "shell/core/LogMask.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

class TestNetworkCookie : public QObject
{
    Q_OBJECT

private slots:
    // Once is enough, as the handler serves the whole process. The test of the destructor reads
    // its messages back from the log.
    void initTestCase() { LogHandler::install(); }
    void init() { TestSupport::cleanWorkingDirectory(); }

    void sessionToken_data()
    {
        QTest::addColumn<QList<QNetworkCookie>>("cookies");
        QTest::addColumn<QString>("token");

        QTest::newRow("empty store") << QList<QNetworkCookie>() << QString();
        QTest::newRow("no OTOKEN") << QList<QNetworkCookie>{loopbackCookie("NTES_SESS", "abc"),
                                                            loopbackCookie("S_INFO", "x")}
                                   << QString();
        QTest::newRow("one") << QList<QNetworkCookie>{loopbackCookie("a", "1"),
                                                      loopbackCookie("OTOKEN", "tok1")}
                             << QStringLiteral("tok1");
        QTest::newRow("the last one wins")
            << QList<QNetworkCookie>{loopbackCookie("OTOKEN", "first"), loopbackCookie("b", "2"),
                                     loopbackCookie("OTOKEN", "second"), loopbackCookie("c", "3")}
            << QStringLiteral("second");
        QTest::newRow("a longer name matches")
            << QList<QNetworkCookie>{loopbackCookie("OTOKEN", "plain"),
                                     loopbackCookie("OTOKEN_SUFFIX", "longer")}
            << QStringLiteral("longer");
        QTest::newRow("the name must begin with it")
            << QList<QNetworkCookie>{loopbackCookie("OTOKEN", "kept"),
                                     loopbackCookie("XOTOKEN", "not-this")}
            << QStringLiteral("kept");
        QTest::newRow("an empty value is a value")
            << QList<QNetworkCookie>{loopbackCookie("OTOKEN", "old"), loopbackCookie("OTOKEN2", "")}
            << QString();
    }

    void sessionToken()
    {
        QFETCH(QList<QNetworkCookie>, cookies);
        QFETCH(QString, token);
        QCOMPARE(NeteaseLogin::sessionToken(cookies), token);

        // The same through a store, which keeps the order it was given.
        NetworkCookie store;
        store.setCookies(cookies);
        QCOMPARE(NeteaseLogin::sessionToken(store.getCookies()), token);
    }

    // The masked rows have 16 and 8 characters, the readable one has 5. Masking so short a word
    // would blot out ordinary log text.
    void protectCookieValues_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("masked");
        QTest::newRow("session value") << QByteArray("9f86d081884c7d65") << true;
        QTest::newRow("eight characters") << QByteArray("abcdefgh") << true;
        QTest::newRow("a flag stays readable") << QByteArray("false") << false;
    }

    void protectCookieValues()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, masked);
        LogMask::clearSecrets();
        const QString line = QStringLiteral("value seen: ") + QString::fromUtf8(value) + " end";
        {
            NetworkCookie store;
            store.setCookies({loopbackCookie("NTES_X", value)});
            ::protectCookieValues(&store);
            QCOMPARE(!LogMask::mask(line).contains(QString::fromUtf8(value)), masked);
        }
        // The store is gone: its values no longer cost the masker anything.
        QCOMPARE(LogMask::secretFormCount(), 0);
    }

    // A store logged in again registers its new values in place of the old ones.
    void protectedValuesFollowTheStore()
    {
        LogMask::clearSecrets();
        NetworkCookie store;
        store.setCookies({loopbackCookie("sid", "first-session-value")});
        ::protectCookieValues(&store);
        const int formsOfOneLogin = LogMask::secretFormCount();
        QVERIFY(formsOfOneLogin > 0);
        for (int i = 0; i < 50; ++i) {
            store.setCookies(
                {loopbackCookie("sid", QByteArray("relogin-value-") + QByteArray::number(i))});
            ::protectCookieValues(&store);
        }
        QCOMPARE(LogMask::secretFormCount(), formsOfOneLogin);
        QVERIFY(
            LogMask::mask(QStringLiteral("x relogin-value-49 y")).contains(QStringLiteral("***")));
        LogMask::registerSecret(QStringLiteral("relogin-value-49")); // also a permanent secret now
        store.setCookies({});
        ::protectCookieValues(&store);
        QVERIFY(!LogMask::mask(QStringLiteral("x relogin-value-49 y"))
                     .contains(QStringLiteral("relogin")));
        QVERIFY(LogMask::mask(QStringLiteral("x relogin-value-48 y"))
                    .contains(QStringLiteral("relogin-value-48")));
    }

    void setCookiesReplacesAndEmpties()
    {
        NetworkCookie store;
        store.setCookies({loopbackCookie("a", "1"), loopbackCookie("b", "2")});
        QCOMPARE(store.getCookies().size(), 2);
        store.setCookies({loopbackCookie("c", "3")});
        QCOMPARE(store.getCookies().size(), 1);
        QCOMPARE(store.getCookies().first().name(), QByteArray("c"));
        store.setCookies({});
        QVERIFY(store.getCookies().isEmpty());
    }

    void destructorNamesStoreAndParent()
    {
        QObject owner;
        owner.setObjectName(QStringLiteral("owner-item"));
        auto *store = new NetworkCookie(&owner);
        store->setObjectName(QStringLiteral("alice@example"));
        // A child may be deleted directly: it takes itself off the owner's list, so the owner does
        // not delete it again. The parent's name has to be logged while the link to it still
        // exists.
        delete store;
        QVERIFY(TestSupport::readLog().contains(
            "NetworkCookie::~NetworkCookie() alice@example parent:owner-item"));

        auto *orphan = new NetworkCookie;
        orphan->setObjectName(QStringLiteral("bob"));
        delete orphan;
        // Without a parent there is no name to print. The text then starts with a parenthesis, and
        // what follows it is not compared.
        QVERIFY(TestSupport::readLog().contains("NetworkCookie::~NetworkCookie() bob parent:("));
    }

    // The manager fills the store from the server's answer and sends it back,
    // yet neither owns nor deletes it: the store keeps its own parent.
    void useOnKeepsOwnership()
    {
        TestHttpServer server;
        ScriptedReply setting = ScriptedReply::ok("set");
        setting.headers.append(
            qMakePair(QByteArray("Set-Cookie"), QByteArray("OTOKEN=served-value; Path=/")));
        server.route("GET", "/set", setting);
        server.route("GET", "/echo", ScriptedReply::ok("echo"));

        QObject owner;
        auto *store = new NetworkCookie(&owner);
        QPointer<NetworkCookie> watch(store);
        {
            QNetworkAccessManager manager;
            store->useOn(&manager);
            QCOMPARE(store->parent(), &owner);
            QCOMPARE(manager.cookieJar(), store);

            for (const char *path : {"/set", "/echo"}) {
                QNetworkReply *reply =
                    manager.get(QNetworkRequest(QUrl(server.baseUrl() + QLatin1String(path))));
                QSignalSpy done(reply, &QNetworkReply::finished);
                QVERIFY(reply->isFinished() || done.wait(5000));
                QCOMPARE(reply->error(), QNetworkReply::NoError);
                delete reply;
            }
            QCOMPARE(NeteaseLogin::sessionToken(store->getCookies()),
                     QStringLiteral("served-value"));
            QCOMPARE(server.requests().at(1).header("Cookie"), QByteArray("OTOKEN=served-value"));

            // Another jar replacing it on the manager does not delete it either.
            NetworkCookie other(&owner);
            other.useOn(&manager);
            QVERIFY(!watch.isNull());
            store->useOn(&manager);
        }
        QVERIFY(!watch.isNull());
        QCOMPARE(store->parent(), &owner);
    }
};

QTEST_GUILESS_MAIN(TestNetworkCookie)
#include "tst_networkcookie.moc"
