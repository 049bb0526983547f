#include "shell/platform/HeapTuning.h"

#include <QtTest>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Large blocks keep mappings of their own even after a larger one was freed,
// which by glibc's default would move later ones into the heap.
class TestHeapTuning : public QObject
{
    Q_OBJECT

private slots:
    void largeBlocksStayMappedAfterALargerOneIsFreed()
    {
#if !defined(__GLIBC__)
        QSKIP("only glibc's allocator is tuned");
#else
        HeapTuning::apply();
        // A freed 4 MB mapping would raise glibc's threshold to 4 MB.
        void *big = std::malloc(4 * 1024 * 1024);
        QVERIFY(big);
        static_cast<volatile char *>(big)[0] = 1;
        std::free(big);
        // Freeing a mid-sized heap block gives back the heap's free top above the threshold,
        // so what follows cannot be cut from memory the test's start left there.
        void *mid = std::malloc(96 * 1024);
        QVERIFY(mid);
        static_cast<volatile char *>(mid)[0] = 1;
        std::free(mid);

        const size_t before = mallinfo2().hblkhd;
        void *block = std::malloc(HeapTuning::kLargeBlockBytes * 2);
        QVERIFY(block);
        static_cast<volatile char *>(block)[0] = 1;
        const size_t mapped = mallinfo2().hblkhd - before;
        std::free(block);
        QVERIFY2(mapped >= size_t(HeapTuning::kLargeBlockBytes * 2),
                 qPrintable(QStringLiteral("mapped %1 bytes").arg(mapped)));
        // And given back when freed.
        QCOMPARE(mallinfo2().hblkhd, before);
#endif
    }
};

QTEST_APPLESS_MAIN(TestHeapTuning)
#include "tst_heaptuning.moc"
