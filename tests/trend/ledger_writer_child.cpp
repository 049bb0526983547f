// The child of tst_ledgerstore's kill test: writes attempts to the ledger at argv[1] without
// end, and prints "a <id>" once an attempt's insert committed and "o <id>" once its outcome
// did. The parent kills it at a random moment and checks every printed write is in the file.
#include "LedgerChildAttempt.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    LedgerStore store(QString::fromLocal8Bit(argv[1]));
    if (!store.isOpen())
        return 3;
    for (;;) {
        const qint64 expected = store.lastId() + 1;
        LedgerAttempt attempt = LedgerChild::withId(expected);
        const qint64 id = store.add(attempt);
        if (id != expected)
            return 6;
        if (!store.waitForCommitted(store.lastQueued()))
            return 4;
        std::printf("a %lld\n", static_cast<long long>(id));
        std::fflush(stdout);
        LedgerChild::settle(attempt);
        store.update(attempt);
        if (!store.waitForCommitted(store.lastQueued()))
            return 5;
        std::printf("o %lld\n", static_cast<long long>(id));
        std::fflush(stdout);
    }
}
