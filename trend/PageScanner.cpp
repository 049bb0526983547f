#include "trend/PageScanner.h"

#include "shell/core/ReplyDecoding.h"

namespace {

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

PageScanner::PageScanner(const QString &pattern) : m_pattern(pattern)
{
    m_fast = compile();
    if (m_fast) {
        chooseAnchor();
        m_anchorMatcher.setPattern(m_prefix.at(m_anchor).text);
    }
}

void PageScanner::chooseAnchor()
{
    int longest = 0;
    for (int t = 1; t < m_prefix.size(); ++t) {
        if (m_prefix.at(t).kind == Token::Literal &&
            m_prefix.at(t).text.size() > m_prefix.at(longest).text.size())
            longest = t;
    }
    // Matching backward from the anchor gives the forward match only when a
    // blank run follows a literal that ends in something else, and when the
    // anchor cannot hide inside the literals before it.
    for (int t = 0; t < longest; ++t) {
        const Token &token = m_prefix.at(t);
        if (token.kind == Token::Literal && token.text.contains(m_prefix.at(longest).text))
            return;
        if (token.kind != Token::SpaceRun)
            continue;
        const Token &before = m_prefix.at(t - 1);
        if (before.kind != Token::Literal || before.text.back().isSpace())
            return;
    }
    m_anchor = longest;
}

bool PageScanner::compile()
{
    const QString head = QStringLiteral(".+");
    const QString group = QStringLiteral("(.+)");
    if (!m_pattern.startsWith(head))
        return false;
    const int groupAt = m_pattern.indexOf(group, head.size());
    if (groupAt < 0)
        return false;

    // The prefix: literal runs, "\s" and "\s*".
    const QString prefix = m_pattern.mid(head.size(), groupAt - head.size());
    QString literal;
    const auto flush = [&] {
        if (!literal.isEmpty())
            m_prefix.append({Token::Literal, literal});
        literal.clear();
    };
    for (int i = 0; i < prefix.size(); ++i) {
        const QChar c = prefix.at(i);
        if (c == QLatin1Char('\\') && i + 1 < prefix.size()) {
            const QChar next = prefix.at(i + 1);
            if (next == QLatin1Char('s')) {
                flush();
                const bool run = i + 2 < prefix.size() && prefix.at(i + 2) == QLatin1Char('*');
                m_prefix.append({run ? Token::SpaceRun : Token::Space, QString()});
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
    if (m_prefix.isEmpty() || m_prefix.first().kind != Token::Literal)
        return false;
    // A "\s*" inside the prefix must be followed by a literal that starts with
    // something other than a blank, so that it takes the whole blank run.
    for (int t = 0; t + 1 < m_prefix.size(); ++t) {
        if (m_prefix.at(t).kind != Token::SpaceRun)
            continue;
        const Token &next = m_prefix.at(t + 1);
        if (next.kind != Token::Literal || next.text.at(0).isSpace())
            return false;
    }

    // The suffix: literal characters only.
    const QString suffix = m_pattern.mid(groupAt + group.size());
    for (int i = 0; i < suffix.size(); ++i) {
        const QChar c = suffix.at(i);
        if (c == QLatin1Char('\\') && i + 1 < suffix.size() && isEscapedLiteral(suffix.at(i + 1))) {
            m_suffix += suffix.at(++i);
            continue;
        }
        if (isSpecial(c))
            return false;
        m_suffix += c;
    }
    return !m_suffix.isEmpty();
}

int PageScanner::matchBackward(const QString &page, int at) const
{
    int pos = at;
    for (int t = m_anchor - 1; t >= 0; --t) {
        const Token &token = m_prefix.at(t);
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

int PageScanner::matchForward(const QString &page, int token, int at) const
{
    int pos = at;
    const int size = page.size();
    for (int t = token; t < m_prefix.size(); ++t) {
        const Token &token = m_prefix.at(t);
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
            if (t + 1 < m_prefix.size())
                while (pos < size && page.at(pos).isSpace())
                    ++pos;
            break;
        }
    }
    return pos;
}

QString PageScanner::capture(const QString &page) const
{
    if (!m_fast)
        return Reply::scrapeExact(page, m_pattern);
    for (int at = m_anchorMatcher.indexIn(page, 1); at >= 0;
         at = m_anchorMatcher.indexIn(page, at + 1)) {
        // ".+" needs one character before the prefix.
        if (matchBackward(page, at) < 1)
            continue;
        const int start = matchForward(page, m_anchor, at);
        if (start < 0)
            continue;
        // The first prefix decides: a later one would end no earlier.
        const int end = page.indexOf(m_suffix, start + 1);
        if (end < 0)
            return QString();
        return page.mid(start, end - start);
    }
    return QString();
}
