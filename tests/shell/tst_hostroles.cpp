/*
 * Checks how the servers' addresses, Host headers and TLS trust are worked out from built-in
 * defaults and from a hosts.ini in the working folder. A test writes that file, has it loaded, and
 * then asks HostRoles what it made of it. What was loaded is shared by the whole process, as is
 * Qt's default TLS configuration, so an edit to the file or to its permissions counts only after
 * reload() or applyTlsTrust(). The refusal tests change one permission or owner at a time and
 * expect both a warning and a stated reason.
 */
#include "shell/core/HostRoles.h"
#include "tests/support/TestCertificateAuthority.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Mode 0644, the one the tests expect to be accepted. Qt names the file's owner and the current
// user apart, so both are given; refusal rows add a single write bit to this.
constexpr QFile::Permissions kFileMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                         QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
// Mode 0755. The execute bits are what lets a process enter the folder and open hosts.ini in it.
constexpr QFile::Permissions kFolderMode =
    kFileMode | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;

// Gives the working folder back its mode however the test ends.
struct FolderModeRestorer
{
    // Read when the object is made, so it must be made before the test changes the folder's mode.
    QFile::Permissions mode = QFile::permissions(QStringLiteral("."));
    // QVERIFY and QCOMPARE leave a test by returning from it, which would skip a restoring last
    // line but still runs this destructor.
    ~FolderModeRestorer() { QFile::setPermissions(QStringLiteral("."), mode); }
};

} // namespace

class TestHostRoles : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and again before each data row, so that a hosts.ini from one does not
    // decide what the next one reads.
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
        // A set drops repeats, so equal sizes mean that no two roles share a key. With a shared
        // key one line of hosts.ini would move two servers.
        QCOMPARE(keys.size(), HostRoles::all().size());
        // Comparing base() with defaultBase() cannot notice a default that is itself wrong, so a
        // few are pinned here literally.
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
        // The loop proves that the 24 names above exist; this size proves there is no further one.
        // A new role needs its name in the list and a higher number here.
        QCOMPARE(keys.size(), 24);
    }

    void fileOverridesSomeKeys()
    {
        QFile file(QStringLiteral("hosts.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "[roles]\nYygApi=http://10.1.2.3:8000/\nVendorUserApi_8080=tcp://127.0.0.1:4567\n"
            "[tls]\nca=/tmp/ca.pem\n");
        // Closing flushes what QFile still buffers, so it has to come before reload() reads the
        // file.
        file.close();
        HostRoles::reload();
        // The slash that ends the address in the file is dropped, so joining it with a path that
        // begins with one gives /JPData and not //JPData.
        QCOMPARE(HostRoles::base(HostRole::YygApi), QStringLiteral("http://10.1.2.3:8000"));
        QCOMPARE(HostRoles::url(HostRole::YygApi, QStringLiteral("/JPData?action=logininfo")),
                 QStringLiteral("http://10.1.2.3:8000/JPData?action=logininfo"));
        QCOMPARE(HostRoles::hostHeader(HostRole::YygApi), QStringLiteral("10.1.2.3:8000"));
        QCOMPARE(HostRoles::hostName(HostRole::VendorUserPush), QStringLiteral("127.0.0.1"));
        // The key in the file is VendorUserApi_8080, yet the role it moves is VendorUserPush: keys
        // need not match the enum's names, nor the number in them the port in use, here 4567.
        QCOMPARE(HostRoles::port(HostRole::VendorUserPush), quint16(4567));
        // A role the file does not mention keeps its default.
        QCOMPARE(HostRoles::base(HostRole::YygWeb), HostRoles::defaultBase(HostRole::YygWeb));
        QCOMPARE(HostRoles::caFile(), QStringLiteral("/tmp/ca.pem"));
    }

    // Whoever can change hosts.ini picks every server Miradesk talks to: a file, or
    // a folder holding it, that another user may write is ignored with a warning.
    void untrustedHostsFileIsIgnored_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("used");
        QTest::newRow("own file, 0644") << "own" << true;
        QTest::newRow("file writable by the group") << "group" << false;
        QTest::newRow("file writable by others") << "others" << false;
        QTest::newRow("folder writable by the group") << "folder" << false;
        QTest::newRow("file of another user") << "owner" << false;
    }

    void untrustedHostsFileIsIgnored()
    {
        QFETCH(QString, mode);
        QFETCH(bool, used);
        // Giving a file away takes root's rights, so for other users this row is skipped rather
        // than failed.
        if (mode == QLatin1String("owner") && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        const FolderModeRestorer restorer;
        // Set outright, so that a group-writable build folder cannot cause a refusal in the row
        // that expects acceptance.
        QVERIFY(QFile::setPermissions(QStringLiteral("."), kFolderMode));
        const QString other = QStringLiteral("http://10.9.8.7:8000");
        TestSupport::writeHostsIni({{HostRole::YygApi, other}});
        // The file has to be accepted first; the refusal below is then due to the one change made
        // in between.
        QCOMPARE(HostRoles::base(HostRole::YygApi), other);

        const QString hosts = QStringLiteral("hosts.ini");
        // The row "own" takes none of these branches and keeps the file as it was written.
        if (mode == QLatin1String("group"))
            QVERIFY(QFile::setPermissions(hosts, kFileMode | QFile::WriteGroup));
        else if (mode == QLatin1String("others"))
            QVERIFY(QFile::setPermissions(hosts, kFileMode | QFile::WriteOther));
        else if (mode == QLatin1String("folder"))
            QVERIFY(QFile::setPermissions(QStringLiteral("."), kFolderMode | QFile::WriteGroup));
        else if (mode == QLatin1String("owner"))
            QCOMPARE(::chown("hosts.ini", 65534, 65534), 0);
        // Must be announced before reload() gives the warning. Qt Test also fails the row if the
        // announced message never comes, so this checks that the warning is given.
        if (!used)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^hosts.ini ignored: ")));
        HostRoles::reload();

        // The address was already loaded above, so a refusal must also drop it and go back to the
        // default, not just leave the old value standing.
        QCOMPARE(HostRoles::base(HostRole::YygApi),
                 used ? other : HostRoles::defaultBase(HostRole::YygApi));
        QCOMPARE(HostRoles::untrustedReason().isEmpty(), used);
    }

    // The CA named by hosts.ini is trusted for every TLS connection, so it must be
    // safe from other users as hosts.ini is.
    void untrustedCaFileIsNotTrusted_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("0644") << int(kFileMode) << true;
        QTest::newRow("writable by the group") << int(kFileMode | QFile::WriteGroup) << false;
        QTest::newRow("writable by others") << int(kFileMode | QFile::WriteOther) << false;
    }

    void untrustedCaFileIsNotTrusted()
    {
        QFETCH(int, mode);
        QFETCH(bool, trusted);
        const TestCertificateAuthority authority;
        QVERIFY2(authority.isValid(), qPrintable(authority.errorText()));
        QTemporaryDir folder;
        const QString ca = folder.filePath(QStringLiteral("ca.pem"));
        // A copy, so that its mode can be changed without touching the authority's own file.
        QVERIFY(QFile::copy(authority.caFile(), ca));
        QVERIFY(QFile::setPermissions(ca, QFile::Permissions(mode)));
        const QList<QSslCertificate> certificate = QSslCertificate::fromPath(ca);
        // Read straight from the file, without HostRoles. Exactly one certificate is needed for
        // first() below to stand for the whole file.
        QCOMPARE(certificate.size(), 1);
        // No roles are overridden; hosts.ini carries nothing but the path of the CA.
        TestSupport::writeHostsIni({}, ca);

        if (!trusted)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^\\[tls\\] ca ignored: ")));
        HostRoles::applyTlsTrust();
        // Looks in Qt's process-wide default, which the rows share: the refused rows run after the
        // accepted one has already changed it.
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates().contains(
                     certificate.first()),
                 trusted);
        QCOMPARE(HostRoles::caUntrustedReason().isEmpty(), trusted);
    }

    void hostHeaderOmitsDefaultPort_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("header");
        QTest::newRow("http 80") << QStringLiteral("http://a.example")
                                 << QStringLiteral("a.example");
        // The port is written out but is the default of https, so it is dropped; 61021 in the next
        // row is not the default of http and stays.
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
