#include "core/options.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace sim {

Options parseOptions(QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Mirasim: a local stand-in for the vendor's services and the NetEase and Yyg\n"
        "platform sites, on a simulated world of goods, periods, buyers and draws.\n"
        "It listens on 127.0.0.1 only. The admin listener (see --hosts-out, [mirasim] admin)\n"
        "offers test and demo calls: /admin/status, /admin/sellout, /admin/advance,\n"
        "/admin/balance, /admin/sms, /admin/reset, /admin/update/publish and more; their\n"
        "paths begin with the admin token ([mirasim] token, <data>/admin.token):\n"
        "http://127.0.0.1:61099/<token>/admin/status."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption data(
        QStringLiteral("data"),
        QStringLiteral("Data folder: store, certificates, keys, sms.log, update/ (default "
                       "./mirasim-data)."),
        QStringLiteral("DIR"), QStringLiteral("mirasim-data"));
    const QCommandLineOption seed(
        QStringLiteral("seed"),
        QStringLiteral("Seed of a new world: the same seed gives the same catalogue and history. "
                       "Ignored when the data folder already holds a world."),
        QStringLiteral("N"));
    // The default is text and takes the same conversion as user input, so the check below also
    // succeeds when the option is absent.
    const QCommandLineOption speed(
        QStringLiteral("speed"),
        QStringLiteral("Simulated time runs X times faster than real time; 0 stops it "
                       "(default 1)."),
        QStringLiteral("X"), QStringLiteral("1"));
    // Without a value name the option is a plain flag; isSet is then the only thing to ask about
    // it.
    const QCommandLineOption ephemeral(
        QStringLiteral("ephemeral"),
        QStringLiteral("Every listener on a free port instead of the fixed default ports."));
    const QCommandLineOption hostsOut(
        QStringLiteral("hosts-out"),
        QStringLiteral(
            "Once every listener is bound, write a hosts.ini that points every role "
            "at them, names the CA ([tls] ca), the admin listener and its token ([mirasim] "
            "admin, token)."),
        QStringLiteral("FILE"));
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"), QStringLiteral("Log every request (path and status only)."));
    const QCommandLineOption faults(
        QStringLiteral("faults"),
        QStringLiteral("Failures on purpose in the platform sites, e.g. \"latency=300,drop=0.1,"
                       "error=0.05,login=0.2,truncate=0.1\" (milliseconds, then the share of "
                       "requests); off by default, also set by POST /admin/faults."),
        QStringLiteral("LIST"));
    parser.addOptions({data, seed, speed, ephemeral, hostsOut, verboseOption, faults});
    // Reads the arguments from the application object and exits by itself for help, version or an
    // unknown option. Options must be registered before this call, and an application version must
    // already be set for --version to show it.
    parser.process(app);

    Options options;
    options.dataDir = parser.value(data).toStdString();
    // An absent option leaves the seed empty, which lets the caller tell "no seed given" from an
    // explicit seed of 0.
    if (parser.isSet(seed)) {
        bool ok = false;
        // Conversion fails for "-1", "abc" and numbers above the 64-bit range, so none of them
        // wraps round to a different seed.
        const qulonglong value = parser.value(seed).toULongLong(&ok);
        if (!ok) {
            std::fprintf(stderr, "Mirasim: --seed needs a non-negative whole number\n");
            std::exit(2);
        }
        options.seed = value;
    }
    bool ok = false;
    options.speed = parser.value(speed).toDouble(&ok);
    // 0 is accepted because it stops simulated time. For example, 1.5 passes, while -0.5 and 2e6
    // are refused.
    if (!ok || options.speed < 0 || options.speed > 1e6) {
        std::fprintf(stderr, "Mirasim: --speed needs a number from 0 to 1000000\n");
        std::exit(2);
    }
    options.ephemeral = parser.isSet(ephemeral);
    // Empty when the option is absent, as it has no default.
    options.hostsOut = parser.value(hostsOut).toStdString();
    options.verbose = parser.isSet(verboseOption);
    options.faults = parser.value(faults).toStdString();
    return options;
}

int millisecondsFromEnvironment(const char *name, int fallback)
{
    const char *text = std::getenv(name);
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

} // namespace sim
