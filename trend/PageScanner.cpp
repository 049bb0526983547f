#include "trend/PageScanner.h"

#include "shell/core/ReplyDecoding.h"

#include <QVarLengthArray>

#include <algorithm>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

#ifdef __SSE2__
// What a place must hold for an anchor to start there, in bytes: its first
// character and another of its characters.
struct AnchorEnds
{
    __m128i first;
    __m128i other;
    int otherAt;
};

// The byte _mm_packus_epi16 makes of a character (it saturates).
char packed(QChar c)
{
    const ushort u = c.unicode();
    return char(u < 0x100 ? u : u < 0x8000 ? 0xFF : 0);
}

AnchorEnds anchorEnds(const QString &anchor)
{
    // The last character a byte holds exactly tells most; else the last.
    int other = anchor.size() - 1;
    while (other > 1 && anchor.at(other).unicode() >= 0x100)
        --other;
    if (anchor.at(other).unicode() >= 0x100)
        other = anchor.size() - 1;
    return {_mm_set1_epi8(packed(anchor.front())), _mm_set1_epi8(packed(anchor.at(other))), other};
}

// Sixteen characters from `from` on, one byte each.
inline __m128i load16(const ushort *text, int from)
{
    return _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from + 8)));
}

// The first block of sixteen places from `at` on (up to `last`) where one of
// the anchors' ends lie in place, with those places in `mask`; past `last`
// with an empty mask when none. `count` is even.
int nextBlock(const ushort *text, int at, int last, const AnchorEnds *ends, int count,
              unsigned *mask)
{
    for (; at <= last; at += 16) {
        const __m128i here = load16(text, at);
        __m128i hits = _mm_setzero_si128();
        for (int e = 0; e < count; e += 2) {
            const AnchorEnds &one = ends[e];
            const AnchorEnds &two = ends[e + 1];
            hits = _mm_or_si128(
                hits,
                _mm_or_si128(
                    _mm_and_si128(_mm_cmpeq_epi8(here, one.first),
                                  _mm_cmpeq_epi8(load16(text, at + one.otherAt), one.other)),
                    _mm_and_si128(_mm_cmpeq_epi8(here, two.first),
                                  _mm_cmpeq_epi8(load16(text, at + two.otherAt), two.other))));
        }
        *mask = unsigned(_mm_movemask_epi8(hits));
        if (*mask != 0)
            return at;
    }
    return at;
}
#endif

// Characters that stand for themselves after a backslash in the patterns we read.
bool isEscapedLiteral(QChar c)
{
    return QStringLiteral("\\.()[]{}*+?|^$/-'\"<>:=").contains(c);
}

bool isSpecial(QChar c)
{
    return QStringLiteral(".()[]{}*+?|^$\\").contains(c);
}

} // namespace

PageScanner::PageScanner(const QString &pattern) : PageScanner(QStringList{pattern}) {}

PageScanner::PageScanner(const QStringList &patterns)
{
    for (const QString &source : patterns) {
        Pattern pattern;
        pattern.source = source;
        pattern.fast = pattern.compile();
        if (pattern.fast) {
            pattern.chooseAnchor();
            m_fast.append(m_patterns.size());
            m_longestAnchor = std::max(m_longestAnchor, int(pattern.anchorText().size()));
        }
        m_patterns.append(pattern);
    }
}

bool PageScanner::isFast() const
{
    return m_fast.size() == m_patterns.size();
}

void PageScanner::Pattern::chooseAnchor()
{
    int longest = 0;
    for (int t = 1; t < prefix.size(); ++t) {
        if (prefix.at(t).kind == Token::Literal &&
            prefix.at(t).text.size() > prefix.at(longest).text.size())
            longest = t;
    }
    // Matching backward from the anchor gives the forward match only when a
    // blank run follows a literal that ends in something else, and when the
    // anchor cannot hide inside the literals before it.
    for (int t = 0; t < longest; ++t) {
        const Token &token = prefix.at(t);
        if (token.kind == Token::Literal && token.text.contains(prefix.at(longest).text))
            return;
        if (token.kind != Token::SpaceRun)
            continue;
        const Token &before = prefix.at(t - 1);
        if (before.kind != Token::Literal || before.text.back().isSpace())
            return;
    }
    anchor = longest;
}

bool PageScanner::Pattern::compile()
{
    const QString head = QStringLiteral(".+");
    const QString group = QStringLiteral("(.+)");
    if (!source.startsWith(head))
        return false;
    const int groupAt = source.indexOf(group, head.size());
    if (groupAt < 0)
        return false;

    // The prefix: literal runs, "\s" and "\s*".
    const QString prefixText = source.mid(head.size(), groupAt - head.size());
    QString literal;
    const auto flush = [&] {
        if (!literal.isEmpty())
            prefix.append({Token::Literal, literal});
        literal.clear();
    };
    for (int i = 0; i < prefixText.size(); ++i) {
        const QChar c = prefixText.at(i);
        if (c == QLatin1Char('\\') && i + 1 < prefixText.size()) {
            const QChar next = prefixText.at(i + 1);
            if (next == QLatin1Char('s')) {
                flush();
                const bool run =
                    i + 2 < prefixText.size() && prefixText.at(i + 2) == QLatin1Char('*');
                prefix.append({run ? Token::SpaceRun : Token::Space, QString()});
                i += run ? 2 : 1;
                continue;
            }
            if (!isEscapedLiteral(next))
                return false;
            literal += next;
            ++i;
            continue;
        }
        if (isSpecial(c))
            return false;
        literal += c;
    }
    flush();
    // The search is anchored on the prefix's first literal.
    if (prefix.isEmpty() || prefix.first().kind != Token::Literal)
        return false;
    // A "\s*" inside the prefix must be followed by a literal that starts with
    // something other than a blank, so that it takes the whole blank run.
    for (int t = 0; t + 1 < prefix.size(); ++t) {
        if (prefix.at(t).kind != Token::SpaceRun)
            continue;
        const Token &next = prefix.at(t + 1);
        if (next.kind != Token::Literal || next.text.at(0).isSpace())
            return false;
    }

    // The suffix: literal characters only.
    const QString suffixText = source.mid(groupAt + group.size());
    for (int i = 0; i < suffixText.size(); ++i) {
        const QChar c = suffixText.at(i);
        if (c == QLatin1Char('\\') && i + 1 < suffixText.size() &&
            isEscapedLiteral(suffixText.at(i + 1))) {
            suffix += suffixText.at(++i);
            continue;
        }
        if (isSpecial(c))
            return false;
        suffix += c;
    }
    return !suffix.isEmpty();
}

int PageScanner::Pattern::matchBackward(const QString &page, int at) const
{
    int pos = at;
    for (int t = anchor - 1; t >= 0; --t) {
        const Token &token = prefix.at(t);
        switch (token.kind) {
        case Token::Literal:
            pos -= token.text.size();
            if (pos < 0 || QStringView(page).mid(pos, token.text.size()) != token.text)
                return -1;
            break;
        case Token::Space:
            if (pos <= 0 || !page.at(pos - 1).isSpace())
                return -1;
            --pos;
            break;
        case Token::SpaceRun:
            while (pos > 0 && page.at(pos - 1).isSpace())
                --pos;
            break;
        }
    }
    return pos;
}

int PageScanner::Pattern::matchForward(const QString &page, int token, int at) const
{
    int pos = at;
    const int size = page.size();
    for (int t = token; t < prefix.size(); ++t) {
        const Token &token = prefix.at(t);
        switch (token.kind) {
        case Token::Literal:
            if (QStringView(page).mid(pos, token.text.size()) != token.text)
                return -1;
            pos += token.text.size();
            break;
        case Token::Space:
            if (pos >= size || !page.at(pos).isSpace())
                return -1;
            ++pos;
            break;
        case Token::SpaceRun:
            // As little as it can: nothing at the end of the prefix, and up to
            // the next literal (which never starts with a blank) elsewhere.
            if (t + 1 < prefix.size())
                while (pos < size && page.at(pos).isSpace())
                    ++pos;
            break;
        }
    }
    return pos;
}

QVector<int> PageScanner::captureStarts(const QString &page) const
{
    QVector<int> starts(m_patterns.size(), -1);
    // The fast patterns still looked for; each leaves at its first match.
    QVarLengthArray<int, 8> pending(m_fast.begin(), m_fast.end());
    const ushort *text = page.utf16();
    const int size = page.size();

    // Every pending pattern whose anchor lies at `at` with the rest of its prefix around it.
    const auto check = [&](int at) {
        for (int p = 0; p < pending.size();) {
            const Pattern &pattern = m_patterns.at(pending[p]);
            const QString &anchor = pattern.anchorText();
            int start = -1;
            // ".+" needs one character before the prefix.
            if (text[at] == anchor.at(0).unicode() &&
                QStringView(page).mid(at, anchor.size()) == anchor &&
                pattern.matchBackward(page, at) >= 1)
                start = pattern.matchForward(page, pattern.anchor, at);
            if (start < 0) {
                ++p;
                continue;
            }
            starts[pending[p]] = start;
            pending.remove(p);
        }
    };

    int at = 1; // an anchor at 0 leaves nothing before the prefix
#ifdef __SSE2__
    // QVarLengthArray aligns to 8 bytes only; the vectors need 16.
    std::vector<AnchorEnds> ends;
    const auto gatherEnds = [&] {
        ends.clear();
        for (const int index : pending)
            ends.push_back(anchorEnds(m_patterns.at(index).anchorText()));
        // In pairs: a pattern twice finds nothing new.
        if (ends.size() % 2 != 0)
            ends.push_back(ends.back());
    };
    gatherEnds();
    const int last = size - 16 - m_longestAnchor;
    while (!pending.isEmpty()) {
        unsigned mask = 0;
        at = nextBlock(text, at, last, ends.data(), int(ends.size()), &mask);
        if (mask == 0)
            break;
        const int wanted = pending.size();
        for (; mask != 0; mask &= mask - 1)
            check(at + __builtin_ctz(mask));
        at += 16;
        if (pending.size() != wanted)
            gatherEnds();
    }
#endif
    // The last places (and every place without SSE2) one at a time.
    for (; at < size && !pending.isEmpty(); ++at)
        check(at);
    return starts;
}

QStringList PageScanner::captures(const QString &page) const
{
    const QVector<int> starts = captureStarts(page);
    QStringList result;
    for (int i = 0; i < m_patterns.size(); ++i) {
        const Pattern &pattern = m_patterns.at(i);
        if (!pattern.fast) {
            result.append(Reply::scrapeExact(page, pattern.source));
            continue;
        }
        const int start = starts.at(i);
        // The first prefix decides: a later one would end no earlier.
        const int end = start < 0 ? -1 : page.indexOf(pattern.suffix, start + 1);
        result.append(end < 0 ? QString() : page.mid(start, end - start));
    }
    return result;
}

QString PageScanner::capture(const QString &page) const
{
    return captures(page).value(0);
}
