// The page scanner against QRegExp itself: for every pattern the scanner reads on
// its own, its capture must be exactly QRegExp's minimal whole-text capture.
//
// The first byte picks the mode. Even: the patterns the trend window and the
// cashier read, over the rest as a page, one by one and all in one walk. Odd:
// patterns built from the bytes up to the first zero byte (a byte 0x01 starts
// the next one), over a page built from the rest, both from a small alphabet of
// blanks, separators and two letters so that matches are common; each pattern
// alone and all of them in one walk.
#include "FuzzSupport.h"
#include "shell/core/ReplyDecoding.h"
#include "trend/PageScanner.h"

#include <QStringList>

FUZZ_STARTS_QT

namespace {

// The patterns the watch, member and cashier pages are read with.
const QStringList &pagePatterns()
{
    static const QStringList patterns{
        QStringLiteral(".+period\\s:\\s(.+),"),
        QStringLiteral(".+gname\\s*:\\s*'(.+)',"),
        QStringLiteral(".+<div\\s*class=\"m-detail-main-one-price\">总需人次(.+)</div>"),
        QStringLiteral(".+<div\\s*class=\"m-detail-main-one-remain\">剩余人次(.+)</div>"),
        QStringLiteral(".+totalTimes\\s*:\\s*(.+),"),
        QStringLiteral(".+<li>余额 <span class=\"orange\">￥(.+)</span>"),
        QStringLiteral(".+<li>可用福分 <span class=\"orange\">(.+)</span></li>"),
        QStringLiteral(".+payType:\\s+'(.+)',"),
        QStringLiteral(".+\\s+orderId\\s*:\\s*'(.+)',"),
        QStringLiteral(".+cpOrderId\\s*:\\s*'(.+)',"),
        QStringLiteral(".+cpid:\\s*'(.+)',"),
        QStringLiteral(".+coin\\s*:\\s*(.+),"),
        QStringLiteral(".+money\\s*:\\s*(.+),"),
        QStringLiteral(".+payToken\\s*:\\s*'(.+)',"),
        QStringLiteral(".+appType\\s*:\\s*'(.+)',"),
        QStringLiteral(".+bankId\\s*:\\s*'(.+)',"),
        QStringLiteral(".+createTime\\s*:\\s*(.+),"),
    };
    return patterns;
}

// QRegExp backtracks: long generated prefixes over long pages only cost time.
constexpr int kMaxPrefixTokens = 10;
constexpr int kMaxSuffix = 4;
constexpr int kMaxPage = 512;
constexpr int kMaxPatterns = 4;

QString generatedPattern(const QByteArray &recipe)
{
    static const char *const prefixTokens[] = {"a", "b", " ", ":", "\\s", "\\s*", "\n", "\\:"};
    static const char suffixChars[] = {'a', 'b', ',', ':', ' '};
    // Bytes below 0x80 give prefix tokens, the others suffix characters.
    QString prefix;
    QString suffix;
    int tokens = 0;
    for (const char c : recipe) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80 && tokens < kMaxPrefixTokens) {
            prefix += QLatin1String(prefixTokens[b % 8]);
            ++tokens;
        } else if (b >= 0x80 && suffix.size() < kMaxSuffix) {
            suffix += QLatin1Char(suffixChars[b % 5]);
        }
    }
    return QStringLiteral(".+") + prefix + QStringLiteral("(.+)") + suffix;
}

QString generatedPage(const QByteArray &recipe)
{
    static const char alphabet[] = {'a', 'b', ' ', ':', ',', '\n', '\t', 'x'};
    QString page;
    for (const char c : recipe.left(kMaxPage))
        page += QLatin1Char(alphabet[static_cast<unsigned char>(c) % 8]);
    return page;
}

void check(const QString &pattern, const QString &fast, const QString &reference)
{
    if (fast != reference) {
        std::fprintf(stderr, "pattern: %s\nscanner: [%s]\nQRegExp: [%s]\n", qPrintable(pattern),
                     qPrintable(fast), qPrintable(reference));
        FUZZ_CHECK(fast == reference);
    }
}

// Each pattern alone, then all in one walk. A pattern of another shape goes to
// QRegExp itself ("\s+" in the cashier's).
void compare(const QStringList &patterns, const QString &page)
{
    QStringList references;
    for (const QString &pattern : patterns) {
        references << Reply::scrapeExact(page, pattern);
        check(pattern, PageScanner(pattern).capture(page), references.back());
    }
    const QStringList together = PageScanner(patterns).captures(page);
    FUZZ_CHECK(together.size() == patterns.size());
    for (int i = 0; i < patterns.size(); ++i)
        check(patterns.at(i), together.at(i), references.at(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input = Fuzz::bytes(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        if (input.size() > 64 * 1024)
            return 0;
        compare(pagePatterns(), Reply::text(input));
        return 0;
    }
    const auto [recipe, pageRecipe] = Fuzz::halves(input);
    QStringList patterns;
    for (const QByteArray &one : recipe.split('\x01').mid(0, kMaxPatterns))
        patterns << generatedPattern(one);
    compare(patterns, generatedPage(pageRecipe));
    return 0;
}
