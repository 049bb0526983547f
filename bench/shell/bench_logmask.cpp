// What masking one typical log line costs after a short and after a long run.
// Each "login" fills a sub-account's cookie store with fresh session values and
// registers them, as the list items do; six accounts stay signed in, and every
// tenth login replaces an account (its store goes, a new one comes).
//
//   bench_logmask [shortLogins=10] [longLogins=10000] [lines=20000]
//
// Exits 1 when the long run's cost is more than 1.5 times the short run's (judged with
// 10,000 logins and 20,000 lines or more: the ctest smoke reports it only), or when
// the masker looks for more secret forms after the long run than after the short one
// (a masker whose list grows can also become cheap by breaking: too long a pattern
// matches nothing).
#include "accounts/NetworkCookie.h"
#include "shell/core/LogMask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kAccounts = 6;

struct World
{
    std::vector<std::unique_ptr<NetworkCookie>> stores;
    int logins = 0;

    World()
    {
        LogMask::clearSecrets();
        LogMask::registerSecret(QStringLiteral("vendor-token-9f2c1e77"));
        for (int i = 0; i < kAccounts; ++i) {
            stores.push_back(std::make_unique<NetworkCookie>());
            LogMask::registerSecret(QStringLiteral("account-password-%1").arg(i));
        }
    }

    void login()
    {
        const int slot = logins % kAccounts;
        if (logins % 10 == 9)
            stores[slot] = std::make_unique<NetworkCookie>();
        NetworkCookie &store = *stores[slot];
        const QByteArray n = QByteArray::number(logins);
        store.setCookies(
            {QNetworkCookie("OTOKEN_DUOBAO", "otk" + n + "-5d41402abc4b2a76b9719d911017c592"),
             QNetworkCookie("NTES_SESS", "sess" + n + "-7d793037a0760186574b0282f2f435e7"),
             QNetworkCookie("S_INFO", "info" + n + "-9e107d9d372bb6826bd81d3542a419d6"),
             QNetworkCookie("flag", "1")});
        protectCookieValues(&store);
        ++logins;
    }
};

// Median nanoseconds per masked line.
double maskCost(int lines)
{
    const QString line = QStringLiteral(
        "url:http://127.0.0.1:61010/user/getUserBalance.do?token=abc&t=1460012345&cid=3 "
        "reply {\"code\":0,\"result\":{\"balance\":123.5,\"redPackets\":2}} (12:34:56)");
    std::vector<double> rounds;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        int sink = 0;
        for (int i = 0; i < lines; ++i)
            sink += LogMask::mask(line).size();
        rounds.push_back(double(timer.nsecsElapsed()) / lines + (sink < 0 ? 1 : 0));
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int shortLogins = args.value(1, QStringLiteral("10")).toInt();
    const int longLogins = args.value(2, QStringLiteral("10000")).toInt();
    const int lines = args.value(3, QStringLiteral("20000")).toInt();

    QTextStream out(stdout);
    double costs[2] = {0, 0};
    int forms[2] = {0, 0};
    const int runs[2] = {shortLogins, longLogins};
    for (int i = 0; i < 2; ++i) {
        World world;
        for (int n = 0; n < runs[i]; ++n)
            world.login();
        forms[i] = LogMask::secretFormCount();
        costs[i] = maskCost(lines);
        out << "after " << runs[i] << " logins: " << forms[i] << " secret forms, "
            << QString::number(costs[i] / 1000.0, 'f', 2) << " us per line (median of 7)\n";
    }
    const double ratio = costs[1] / costs[0];
    // A few thousand lines on a busy machine measure its load more than the masker: the cost
    // goal is judged on full runs only, the list of forms always.
    const bool judged = longLogins >= 10000 && lines >= 20000;
    const bool met = !judged || ratio <= 1.5;
    out << "ratio long/short: " << QString::number(ratio, 'f', 2) << " (goal: at most 1.50, "
        << (!judged ? "not judged on a short run"
            : met   ? "met"
                    : "missed")
        << ")\n";
    out << "RESULT mask_cost_ratio_long_short=" << QString::number(ratio, 'f', 2)
        << " goal=<=1.50 met="
        << (!judged ? "n/a"
            : met   ? "yes"
                    : "no")
        << "\n";
    const int growth = forms[1] - forms[0];
    out << "RESULT secret_forms_growth=" << growth
        << " goal=<=0 met=" << (growth <= 0 ? "yes" : "no") << "\n";
    return met && growth <= 0 ? 0 : 1;
}
