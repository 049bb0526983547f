#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The client's folders are layers: an include may point down or sideways,
// never up. Miraboot builds on the shell's core alone, and Mirasim on none of
// the client's folders.
namespace {

// Lowest layer first: a folder's index is its height, so the order is the rule itself. The scans
// start from this list too, so a new folder is neither scanned nor protected until it is added at
// its place.
const QStringList kLayers = {QStringLiteral("shell"),   QStringLiteral("accounts"),
                             QStringLiteral("signin"),  QStringLiteral("trend"),
                             QStringLiteral("records"), QStringLiteral("desk")};

// May a file in `fromPath` (relative to the root) include `target`?
bool allowed(const QString &fromPath, const QString &target)
{
    // The part before the first slash: accounts/add/A.cpp gives accounts. A name without a slash
    // comes back whole, so B.h counts as a folder that is no layer.
    const QString fromTop = fromPath.section(QLatin1Char('/'), 0, 0);
    const QString targetTop = target.section(QLatin1Char('/'), 0, 0);
    const int targetLayer = kLayers.indexOf(targetTop);
    if (targetLayer < 0)
        return true; // a neighbour's own files or a third-party header
    // The closing slash keeps a folder whose name merely begins with core from passing.
    if (fromTop == QLatin1String("launcher"))
        return target.startsWith(QLatin1String("shell/core/"));
    // Targets outside the client's layers have passed above, so what gets here from sim does point
    // into the client.
    if (fromTop == QLatin1String("sim"))
        return false;
    const int fromLayer = kLayers.indexOf(fromTop);
    // Equal heights are the sideways case. From desk (5) to accounts (1) passes; from trend (3) to
    // records (4) does not. A file outside the layers is not judged.
    return fromLayer < 0 || targetLayer <= fromLayer;
}

// Where the compiler looks for a file of `top`: Mirasim has its own folder as its
// include root, the client and Miraboot the source root.
QStringList includeRoots(const QDir &root, const QString &top)
{
    if (top == QLatin1String("sim"))
        return {root.filePath(QStringLiteral("sim"))};
    return {root.path()};
}

// The file an include names, relative to the root: "..." from the including file's
// folder first, then (as <...>) from the include roots. A name found nowhere (Qt, the
// system, a generated header) is read as written from its own folder when it starts
// with a dot, else from the root, so a wrong name is still judged by its folder.
QString resolveInclude(const QDir &root, const QString &fromPath, const QString &name, bool quoted)
{
    const QString fromDir = QFileInfo(root.filePath(fromPath)).path();
    QStringList candidates;
    // Goes in first because the first candidate that exists wins, as with the compiler. An include
    // in angle brackets never looks in its own folder.
    if (quoted)
        candidates << fromDir + QLatin1Char('/') + name;
    for (const QString &includeRoot : includeRoots(root, fromPath.section(QLatin1Char('/'), 0, 0)))
        candidates << includeRoot + QLatin1Char('/') + name;
    // Found files are taken by their canonical path, so the root must be too. If the root were
    // reached through a symbolic link, the relative path would otherwise climb out with dots and
    // its first part would name no layer.
    const QString canonicalRoot = QFileInfo(root.path()).canonicalFilePath();
    for (const QString &candidate : candidates) {
        // The path as the compiler walks it: every folder on the way must exist.
        const QFileInfo file(candidate);
        // The canonical path has no dots or links left, so accounts/../desk/MainWindow.h comes
        // back as desk/MainWindow.h and is judged as desk.
        if (file.isFile())
            return QDir(canonicalRoot).relativeFilePath(file.canonicalFilePath());
    }
    // For a missing ../desk/Gone.h in accounts/X.cpp this gives accounts/../desk/Gone.h, which is
    // cleaned to desk/Gone.h. QString is read from the root, stays QString and passes as no layer.
    const QString base = name.startsWith(QLatin1Char('.')) ? fromDir : root.path();
    return QDir::cleanPath(root.relativeFilePath(base + QLatin1Char('/') + name));
}

// Every include under root that points the wrong way, as "file -> target" with the
// target as resolved.
QStringList violations(const QString &root)
{
    // The multiline option lets the caret match at each line's start, not just the text's. Group 1
    // is a quoted name, group 2 one in angle brackets. This is a text search: an include behind //
    // does not match, but one inside an #if that is switched off does.
    static const QRegularExpression include(
        QStringLiteral("^\\s*#\\s*include\\s*(?:\"([^\"]+)\"|<([^>]+)>)"),
        QRegularExpression::MultilineOption);
    QStringList found;
    const QDir rootDir(root);
    QStringList tops = kLayers;
    // These two have rules of their own instead of a height, so they are scanned but stay out of
    // kLayers.
    tops << QStringLiteral("launcher") << QStringLiteral("sim");
    for (const QString &top : tops) {
        QDirIterator it(rootDir.filePath(top), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            // allowed() reads the first folder of this path, so it must start at the root.
            const QString relative = rootDir.relativeFilePath(path);
            auto matches = include.globalMatch(text);
            while (matches.hasNext()) {
                const QRegularExpressionMatch match = matches.next();
                // A group that took no part in the match starts at -1. The answer picks the group
                // to read and also tells resolveInclude() whether to look in the file's own
                // folder.
                const bool quoted = match.capturedStart(1) >= 0;
                const QString target =
                    resolveInclude(rootDir, relative, match.captured(quoted ? 1 : 2), quoted);
                if (!allowed(relative, target))
                    found << relative + QStringLiteral(" -> ") + target;
            }
        }
    }
    // The iterator promises no order of files, and the tests compare with fixed lists.
    found.sort();
    return found;
}

// Miradesk's files that call `call` outside the one place allowed to.
QStringList callsOutside(const QString &root, const QRegularExpression &call,
                         const QString &allowedFile)
{
    QStringList found;
    const QDir rootDir(root);
    for (const QString &top : kLayers) {
        QDirIterator it(rootDir.filePath(top), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = rootDir.relativeFilePath(path);
            QFile file(path);
            if (relative == allowedFile || !file.open(QIODevice::ReadOnly))
                continue;
            if (call.match(QString::fromUtf8(file.readAll())).hasMatch())
                found << relative;
        }
    }
    found.sort();
    return found;
}

// Makes the missing folders on the way. A failing QVERIFY marks the test as failed but returns
// from this helper alone, so the caller goes on. The file is closed on return, so a scan that
// follows sees its full text.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT

private slots:
    void rules_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("ok");
        QTest::newRow("down") << "desk/MainWindow.cpp"
                              << "accounts/SubAccount.h" << true;
        QTest::newRow("sideways") << "accounts/add/A.cpp"
                                  << "accounts/NetworkCookie.h" << true;
        QTest::newRow("up one") << "accounts/add/A.cpp"
                                << "signin/LoginWindow.h" << false;
        QTest::newRow("up to the top") << "signin/LoginWindow.cpp"
                                       << "desk/MainWindow.h" << false;
        QTest::newRow("shell up") << "shell/core/X.cpp"
                                  << "accounts/SubAccount.h" << false;
        // Together with the next row this fixes the order of two neighbouring layers: records (4)
        // may use trend (3), but not the other way round.
        QTest::newRow("records to trend") << "records/D.cpp"
                                          << "trend/BetWidget.h" << true;
        QTest::newRow("trend to records") << "trend/B.cpp"
                                          << "records/D.h" << false;
        QTest::newRow("own folder") << "trend/B.cpp"
                                    << "B.h" << true;
        // The launcher may use the shell's core but not its chrome, though both lie in the same
        // layer. This is why it cannot simply be given a height.
        QTest::newRow("launcher core") << "launcher/core/A.cpp"
                                       << "shell/core/LogMask.h" << true;
        QTest::newRow("launcher chrome") << "launcher/W.cpp"
                                         << "shell/chrome/TitleWidget.h" << false;
        QTest::newRow("launcher own") << "launcher/W.cpp"
                                      << "launcher/core/A.h" << true;
        QTest::newRow("sim client") << "sim/app.cpp"
                                    << "shell/core/HostRoles.h" << false;
        QTest::newRow("sim own") << "sim/app.cpp"
                                 << "sim/core/db.h" << true;
    }

    void rules()
    {
        QFETCH(QString, from);
        QFETCH(QString, target);
        QFETCH(bool, ok);
        // Tests the rule on names alone; nothing is read from disk.
        QCOMPARE(allowed(from, target), ok);
    }

    // The scan finds a wrong include in a small tree, however it is spelled.
    void scanFindsUpwardIncludes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // B.h is not written to disk, so the name is read from the root and passes as sideways.
        writeFile(dir.filePath("shell/core/A.h"),
                  "#include \"shell/core/B.h\"\n#include <QString>\n");
        writeFile(dir.filePath("accounts/add/X.cpp"), "  #  include \"desk/MainWindow.h\"\n");
        writeFile(dir.filePath("desk/M.cpp"), "#include \"accounts/add/X.h\"\n");
        // Mirasim's own signin/ folder is not the client's.
        writeFile(dir.filePath("sim/signin/s.h"), "#pragma once\n");
        // signin/s.h is found under sim, its include root. Looked up from the source root it would
        // name the client's signin and be reported wrongly. The second include exists nowhere, yet
        // is still judged by its folder.
        writeFile(dir.filePath("sim/app.cpp"),
                  "#include \"signin/s.h\"\n#include \"shell/core/H.h\"\n");
        // The whole list is compared, so it also shows that the four permitted includes are not
        // reported.
        QCOMPARE(violations(dir.path()),
                 (QStringList{QStringLiteral("accounts/add/X.cpp -> desk/MainWindow.h"),
                              QStringLiteral("sim/app.cpp -> shell/core/H.h")}));
    }

    // However an include spells its path, it is judged by the file it names.
    void resolvesEveryForm_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("violation"); // empty: allowed
        QTest::newRow("angle brackets up") << "accounts/add/X.cpp"
                                           << "#include <desk/MainWindow.h>"
                                           << "accounts/add/X.cpp -> desk/MainWindow.h";
        QTest::newRow("dot-dot up") << "accounts/X.cpp"
                                    << "#include \"../desk/MainWindow.h\""
                                    << "accounts/X.cpp -> desk/MainWindow.h";
        // By its first word this include stays in accounts. accounts/accounts does not exist, so
        // the own folder gives nothing; from the source root the path leads to desk, which is a
        // way up.
        QTest::newRow("through a lower folder") << "accounts/X.cpp"
                                                << "#include \"accounts/../desk/MainWindow.h\""
                                                << "accounts/X.cpp -> desk/MainWindow.h";
        QTest::newRow("dot-dot up, file missing") << "accounts/X.cpp"
                                                  << "#include \"../desk/Gone.h\""
                                                  << "accounts/X.cpp -> desk/Gone.h";
        QTest::newRow("angle brackets down") << "desk/M.cpp"
                                             << "#include <accounts/SubAccount.h>"
                                             << "";
        QTest::newRow("dot-dot down") << "desk/M.cpp"
                                      << "#include \"../accounts/SubAccount.h\""
                                      << "";
        QTest::newRow("own folder by name") << "trend/B.cpp"
                                            << "#include \"B.h\""
                                            << "";
        // The reverse case: the text begins with a higher folder, but the file named lies in
        // accounts, below trend.
        QTest::newRow("through a higher folder, down")
            << "trend/B.cpp"
            << "#include \"desk/../accounts/SubAccount.h\""
            << "";
        QTest::newRow("Qt header") << "shell/core/A.cpp"
                                   << "#include <QString>"
                                   << "";
        QTest::newRow("Mirasim own root") << "sim/app.cpp"
                                          << "#include \"signin/s.h\""
                                          << "";
        QTest::newRow("Mirasim dot-dot to the client") << "sim/app.cpp"
                                                       << "#include \"../shell/core/H.h\""
                                                       << "sim/app.cpp -> shell/core/H.h";
    }

    void resolvesEveryForm()
    {
        QFETCH(QString, from);
        QFETCH(QString, line);
        QFETCH(QString, violation);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // These headers hold no includes, so whatever is reported comes from the one line under
        // test. The tree is built anew for each row.
        for (const char *file : {"desk/MainWindow.h", "accounts/SubAccount.h", "trend/B.h",
                                 "shell/core/H.h", "sim/signin/s.h"})
            writeFile(dir.filePath(QLatin1String(file)), "#pragma once\n");
        writeFile(dir.filePath(from), line.toUtf8() + '\n');
        QCOMPARE(violations(dir.path()),
                 violation.isEmpty() ? QStringList() : QStringList{violation});
    }

    void projectKeepsItsLayers()
    {
        const QString root = QStringLiteral(MIRA_SOURCE_DIR);
        // With a wrong root the scan would find no files and report nothing, which looks like
        // success. A file known to exist rules that out.
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/shell/core/HostRoles.h")));
        const QStringList found = violations(root);
        // The comparison below prints just a number, so the offending includes are logged first.
        if (!found.isEmpty())
            qWarning().noquote() << found.join(QLatin1Char('\n'));
        QCOMPARE(found.size(), 0);
    }

    // Servers choose URLs, bodies and pictures: each goes through the one place that
    // bounds it, never straight to Qt.
    void hostileInputGoesThroughItsGuard_data()
    {
        QTest::addColumn<QString>("call"); // a regular expression
        QTest::addColumn<QString>("guard");
        // Made with new, made for a smart pointer, or an object of its own.
        QTest::newRow("network manager")
            << R"(new\s+QNetworkAccessManager\b|make_(unique|shared)<\s*QNetworkAccessManager\s*>|)"
               R"(\bQNetworkAccessManager\s+\w+\s*[;({])"
            << "shell/core/NetworkManager.cpp";
        QTest::newRow("system opener") << R"(QDesktopServices::openUrl)"
                                       << "shell/chrome/ExternalLink.cpp";
        QTest::newRow("picture decoding") << R"(loadFromData\()"
                                          << "shell/chrome/PictureReading.cpp";
        QTest::newRow("picture from bytes") << R"(QImage::fromData\()"
                                            << "shell/chrome/PictureReading.cpp";
    }

    void hostileInputGoesThroughItsGuard()
    {
        QFETCH(QString, call);
        QFETCH(QString, guard);
        const QRegularExpression pattern(call);
        QVERIFY2(pattern.isValid(), qPrintable(pattern.errorString()));
        const QStringList found = callsOutside(QStringLiteral(MIRA_SOURCE_DIR), pattern, guard);
        if (!found.isEmpty())
            qWarning().noquote() << found.join(QLatin1Char('\n'));
        QCOMPARE(found, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
