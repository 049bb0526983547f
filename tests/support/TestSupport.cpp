/*
 * Prepares the working directory, hosts.ini and test data that other tests build on.
 * startPlatformServers() cleans the directory, starts the servers and hands their addresses to
 * pointRolesAt(), which writes them through writeHostsIni() and applies the TLS trust. These
 * functions use relative file names, so the current directory must not change between calls. The
 * PNG helpers build pictures in memory, and a static initialiser removes an old ledger when the
 * program loads.
 */
#include "tests/support/TestSupport.h"

#include "tests/support/TestCertificateAuthority.h"
#include "tests/support/TestHttpServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QThread>

namespace {
constexpr QFile::Permissions kOwnerWritable = QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ReadUser | QFile::WriteUser |
                                              QFile::ReadGroup | QFile::ReadOther;

// A test run by ctest works in a folder of its own under "testrun/", which earlier runs
// used too. The purchase ledger there is gone before anything opens it, so no run
// counts an earlier run's purchases. Anywhere else nothing is touched.
const bool kEarlierLedgerRemoved = [] {
    const QDir here = QDir::current();
    // Looks at the parent folder's name: "testrun/foo" qualifies, "testrun" itself does not.
    if (QFileInfo(here.absolutePath()).dir().dirName() != QLatin1String("testrun"))
        return false;
    // The -wal and -shm files are SQLite's companions to the database and have to go with it.
    for (const char *name : {"ledger.db", "ledger.db-wal", "ledger.db-shm"})
        QFile::remove(here.filePath(QString::fromLatin1(name)));
    return true;
}();
} // namespace

namespace TestSupport {

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the clock, so it is evaluated at least once, and one that
    // already holds returns without processing events.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // deleteLater() only lands from an event loop; a test waits outside one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

void writeHostsIni(const QMap<HostRole, QString> &roles, const QString &caFile)
{
    // QSettings would keep the keys of an existing file, so roles from an earlier call would
    // survive.
    QFile::remove(QStringLiteral("hosts.ini"));
    {
        QSettings ini(QStringLiteral("hosts.ini"), QSettings::IniFormat);
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            ini.setValue(QStringLiteral("roles/") + HostRoles::key(it.key()), it.value());
        if (!caFile.isEmpty())
            ini.setValue(QStringLiteral("tls/ca"), caFile);
        // The file has to be on disk before its permissions are set and HostRoles reads it, hence
        // the sync and the inner scope.
        ini.sync();
    }
    // Whatever the umask: a hosts.ini others may write is ignored.
    QFile::setPermissions(QStringLiteral("hosts.ini"), kOwnerWritable);
    HostRoles::reload();
}

void pointRolesAt(const QString &httpBase, const QString &httpsBase, const QString &caFile)
{
    // Every role first gets the HTTP address; the inserts below then replace the entries that
    // differ.
    QMap<HostRole, QString> roles;
    for (HostRole role : HostRoles::all())
        roles.insert(role, httpBase);
    roles.insert(HostRole::NeteasePassport, httpsBase);
    roles.insert(HostRole::YygPassport, httpsBase);
    roles.insert(HostRole::VendorUserPush, QStringLiteral("tcp://127.0.0.1:1"));
    writeHostsIni(roles, caFile);
    HostRoles::applyTlsTrust();
}

void startPlatformServers(const TestCertificateAuthority &ca,
                          std::unique_ptr<TestHttpServer> &passport,
                          std::unique_ptr<TestHttpServer> &web)
{
    // Cleaning comes first because it deletes hosts.ini, which pointRolesAt() writes at the end.
    // The servers must exist before that, as their ports are known only once they listen.
    cleanWorkingDirectory();
    passport = std::make_unique<TestHttpServer>(&ca);
    web = std::make_unique<TestHttpServer>();
    pointRolesAt(web->baseUrl(), passport->baseUrl(), ca.caFile());
}

QByteArray pngBytes(const QColor &colour, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

namespace {

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits.
        crc ^= quint8(c);
        // Shifts out one bit at a time; 0u - (crc & 1u) is all ones when the low bit is set and
        // zero otherwise, so the polynomial is applied without a branch. Empty input gives 0.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    // Shifts by 24, 16, 8 and 0, so 258 becomes 00 00 01 02.
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (24 - 8 * i)) & 0xff);
    return bytes;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    // The length counts the data alone, while the checksum covers type and data. An empty IEND
    // chunk is thus 12 bytes long.
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

} // namespace

QByteArray pngDeclaring(const QSize &size, bool withPixels)
{
    QByteArray header = bigEndian(quint32(size.width())) + bigEndian(quint32(size.height()));
    // The explicit length is needed because the literal contains zero bytes. With width and height
    // this makes the 13 bytes of an IHDR chunk.
    header += QByteArray("\x01\x00\x00\x00\x00", 5); // 1-bit grey, no interlace
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header);
    // A row takes one filter byte plus the width rounded up to whole bytes: 10 pixels need 1 + 17
    // / 8 = 3 bytes, so 4 such rows need 12.
    if (withPixels) {
        // Black rows, each after its filter byte; zeros compress to almost nothing.
        const QByteArray rows(qsizetype(size.height()) * (1 + (size.width() + 7) / 8), '\0');
        png += pngChunk("IDAT", qCompress(rows, 9).mid(4)); // qCompress adds a length
    }
    return png + pngChunk("IEND", QByteArray());
}

void cleanWorkingDirectory()
{
    for (const char *name : {"config.ini", "log.txt", "hosts.ini"})
        QFile::remove(QString::fromLatin1(name));
    // Without the reload HostRoles would go on using the roles of the deleted file.
    HostRoles::reload();
}

QByteArray readLog()
{
    QFile log(QStringLiteral("log.txt"));
    // A log that was never written reads as empty.
    if (!log.open(QIODevice::ReadOnly))
        return QByteArray();
    return log.readAll();
}

} // namespace TestSupport
