#pragma once

#include <QString>
#include <QStringMatcher>
#include <QVector>

// A fast stand-in for the minimal whole-text QRegExp match the platform pages
// are read with. QRegExp walks a 200 KB detail page in several milliseconds
// for each pattern; the patterns the trend window uses all have the shape
//
//     .+PREFIX(.+)SUFFIX
//
// with a literal suffix and a prefix of literal characters, "\s" and "\s*".
// For that shape QRegExp's minimal match is: the first place (not at the very
// start) where the prefix matches, with each "\s*" taking as little as it
// can, and capture 1 running from there up to the first suffix at least one
// character further on. The scanner finds exactly that with plain searches.
// A pattern of another shape is handed to QRegExp itself. The search looks
// for the prefix's longest literal and checks the rest around it, so a short
// first literal ("<div") that a page holds thousands of times costs nothing.
class PageScanner
{
public:
    explicit PageScanner(const QString &pattern);

    // Capture 1, or empty when the page does not match (Reply::scrapeExact's answer).
    QString capture(const QString &page) const;

    // Whether the pattern has the shape the scanner reads by itself.
    bool isFast() const { return m_fast; }
    QString pattern() const { return m_pattern; }

private:
    struct Token
    {
        enum Kind
        {
            Literal,
            Space,    // \s
            SpaceRun, // \s*
        } kind;
        QString text; // Literal only
    };

    bool compile();
    void chooseAnchor();
    // End of the prefix tokens from `token` on, matched forward from `at`, or -1.
    int matchForward(const QString &page, int token, int at) const;
    // Start of the prefix tokens before m_anchor, matched backward from `at`, or -1.
    int matchBackward(const QString &page, int at) const;

    QString m_pattern;
    QVector<Token> m_prefix;
    QString m_suffix;
    int m_anchor = 0; // the literal token the search looks for: the longest that is safe
    // Boyer-Moore over the anchor, built once: a long anchor skips most of the page.
    QStringMatcher m_anchorMatcher;
    bool m_fast = false;
};
