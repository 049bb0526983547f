#include "shell/core/HostRoles.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QSet>
#include <QtTest>

class TestHostRoles : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::cleanWorkingDirectory(); }

    void defaultsPointAtLoopback()
    {
        QSet<QString> keys;
        for (HostRole role : HostRoles::all()) {
            const QString base = HostRoles::base(role);
            QCOMPARE(base, HostRoles::defaultBase(role));
            QVERIFY2(base.contains(QLatin1String("://127.0.0.1:")), qPrintable(base));
            keys.insert(HostRoles::key(role));
        }
        QCOMPARE(keys.size(), HostRoles::all().size());
        QCOMPARE(HostRoles::base(HostRole::VendorUserApi),
                 QStringLiteral("http://127.0.0.1:60080"));
        QCOMPARE(HostRoles::base(HostRole::VendorUserPush), QStringLiteral("tcp://127.0.0.1:8080"));
        QCOMPARE(HostRoles::base(HostRole::VendorNeteaseData),
                 QStringLiteral("http://127.0.0.1:60001"));
        QVERIFY(HostRoles::base(HostRole::NeteasePassport).startsWith(QLatin1String("https://")));
        QVERIFY(HostRoles::base(HostRole::YygPassport).startsWith(QLatin1String("https://")));
    }

    void keysAreTheDocumentedOnes()
    {
        QStringList keys;
        for (HostRole role : HostRoles::all())
            keys << HostRoles::key(role);
        for (const char *expected : {"NeteaseWeb",
                                     "NeteaseMobileWeb",
                                     "NeteasePassport",
                                     "YygPassport",
                                     "YygApi",
                                     "YygMember",
                                     "YygCart",
                                     "YygTrade",
                                     "YygMobileWeb",
                                     "YygWeixin",
                                     "YygUserHome",
                                     "YygFaceImage",
                                     "YygWeb",
                                     "VendorWeb",
                                     "VendorImageHost",
                                     "VendorUpdateHost",
                                     "VendorUserApi_60080",
                                     "VendorUserApi_8080",
                                     "VendorNeteaseApi_60080",
                                     "VendorNeteaseApi_60001",
                                     "VendorYygApi_60000",
                                     "VendorYygApi_60017",
                                     "VendorYygApi_16317",
                                     "VendorNewsApi_60020"})
            QVERIFY2(keys.contains(QLatin1String(expected)), expected);
        QCOMPARE(keys.size(), 24);
    }

    void fileOverridesSomeKeys()
    {
        QFile file(QStringLiteral("hosts.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "[roles]\nYygApi=http://10.1.2.3:8000/\nVendorUserApi_8080=tcp://127.0.0.1:4567\n"
            "[tls]\nca=/tmp/ca.pem\n");
        file.close();
        HostRoles::reload();
        QCOMPARE(HostRoles::base(HostRole::YygApi), QStringLiteral("http://10.1.2.3:8000"));
        QCOMPARE(HostRoles::url(HostRole::YygApi, QStringLiteral("/JPData?action=logininfo")),
                 QStringLiteral("http://10.1.2.3:8000/JPData?action=logininfo"));
        QCOMPARE(HostRoles::hostHeader(HostRole::YygApi), QStringLiteral("10.1.2.3:8000"));
        QCOMPARE(HostRoles::hostName(HostRole::VendorUserPush), QStringLiteral("127.0.0.1"));
        QCOMPARE(HostRoles::port(HostRole::VendorUserPush), quint16(4567));
        QCOMPARE(HostRoles::base(HostRole::YygWeb), HostRoles::defaultBase(HostRole::YygWeb));
        QCOMPARE(HostRoles::caFile(), QStringLiteral("/tmp/ca.pem"));
    }

    void hostHeaderOmitsDefaultPort_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("header");
        QTest::newRow("http 80") << QStringLiteral("http://a.example")
                                 << QStringLiteral("a.example");
        QTest::newRow("https 443")
            << QStringLiteral("https://b.example:443") << QStringLiteral("b.example");
        QTest::newRow("other port")
            << QStringLiteral("http://127.0.0.1:61021") << QStringLiteral("127.0.0.1:61021");
    }
    void hostHeaderOmitsDefaultPort()
    {
        QFETCH(QString, base);
        QFETCH(QString, header);
        TestSupport::writeHostsIni({{HostRole::YygCart, base}});
        QCOMPARE(HostRoles::hostHeader(HostRole::YygCart), header);
    }
};

QTEST_GUILESS_MAIN(TestHostRoles)
#include "tst_hostroles.moc"
