#pragma once

#include <QString>
#include <QStringList>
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
//
// A page read with several patterns is walked once: the scanner looks for all
// their longest literals together, so a short one ("period") that first shows
// near the end of the page costs one walk, not one walk each.
class PageScanner
{
public:
    explicit PageScanner(const QString &pattern);
    explicit PageScanner(const QStringList &patterns);

    // Capture 1 of the first pattern, or empty when the page does not match
    // (Reply::scrapeExact's answer).
    QString capture(const QString &page) const;
    // Capture 1 of each pattern, in the patterns' order.
    QStringList captures(const QString &page) const;

    // Whether every pattern has the shape the scanner reads by itself.
    bool isFast() const;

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

    struct Pattern
    {
        QString source;
        QVector<Token> prefix;
        QString suffix;
        int anchor = 0; // the literal token the search looks for: the longest that is safe
        bool fast = false;

        bool compile();
        void chooseAnchor();
        const QString &anchorText() const { return prefix.at(anchor).text; }
        // End of the prefix tokens from `token` on, matched forward from `at`, or -1.
        int matchForward(const QString &page, int token, int at) const;
        // Start of the prefix tokens before the anchor, matched backward from `at`, or -1.
        int matchBackward(const QString &page, int at) const;
    };

    // Where capture 1 of each fast pattern starts, or -1: all anchors in one pass.
    QVector<int> captureStarts(const QString &page) const;

    QVector<Pattern> m_patterns;
    QVector<int> m_fast; // indexes of the fast patterns
    int m_longestAnchor = 0;
};
