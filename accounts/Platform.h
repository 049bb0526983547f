#pragma once

#include "shell/core/HostRoles.h"

#include <QList>
#include <QString>

#include <optional>

// The two share-lottery platforms. The numbers are the "type" the vendor lists
// and the configuration carry; nothing else should read them as numbers.
enum class Platform
{
    Netease = 1,
    Yyg = 2,
};

// Field names of a platform's draw lists (trend chart and draw history).
struct DrawKeys
{
    QString period;
    QString winner;
    QString buyCount;
    QString luckyCode;
    QString total;          // the period's price, or empty when the list does not carry it
    bool pendingByPosition; // a draw still running shows position 0 (else lucky code 0)
    bool periodAsNumber;    // the period is a JSON number (else text or number)
};

// A column of the purchase and win record tables.
enum class RecordColumn
{
    GoodsId,
    Period,
    GoodsName,
    Count,
    LuckyCode,
    Winner,
    Price,
    Time,
};

// How a record table of a platform looks: the count selector and the columns.
struct RecordLook
{
    QList<QPair<QString, int>> counts; // selector text, record count (0: all)
    QList<RecordColumn> columns;
    QList<QPair<int, int>> widths; // column, width
};

// Everything that differs between the platforms as data: what the user sees,
// where the platform's data lives and how its replies name their fields. A new
// platform is one more descriptor here (and its strategy classes where the steps
// themselves differ).
struct PlatformInfo
{
    Platform platform;
    int tabIndex;          // the main window's tab of its accounts
    QString name;          // full name, as the add-account list shows it
    QString shortName;     // as the dashboard title and the main window's count show it
    QString trendTitle;    // caption of the dashboard's trend tab and the main window's tab
    QString trendButton;   // the main window's trend button while the platform's tab is shown
    QString listName;      // object name of the main window's list of its accounts
    unsigned titleColour;  // 0xRRGGBB of window title strips
    unsigned chartColour;  // 0xRRGGBB of the trend line and zone counts
    bool accentLabels;     // the trend labels and progress chunk take the chart colour
    QString progressTrack; // picture behind the progress bar
    int progressTrackWidth;
    int progressInset;        // chart height the progress bar leaves free
    int progressBottomMargin; // below the progress bar
    bool chartRelabels;       // the chart is redrawn by hiding and showing its point labels
    int watchTickMs;          // how often the watch page is read
    QString watchTitle;       // the trend window's caption of the period watched (%1)
    QString bonusName;        // the platform's second currency: "红包" or "福分"
    Party party;              // whose hosts a redirect may go to
    HostRole dataRole;        // the vendor's data service: charts, draw history, search
    QString goodsIdParam;     // the goods id's name in that service's query
    bool chartStamped;        // the chart query ends with "&t=" and the time
    HostRole rankingRole;     // the vendor's ranking service
    QString rankingPrefix;    // prefix of the ranking orderings ("rank163_", "rank_")
    HostRole userHomeRole;    // a winner's home page, opened from the ranking
    QString userHomePath;     // its path before the winner's id
    DrawKeys draws;
    QString searchIdKey;     // goods id in a search reply
    QString searchNameKey;   // goods name in a search reply
    QString rankWinnerKey;   // winner's name in a ranking reply
    QString rankLinkKey;     // winner's id in a ranking reply
    bool listShowsUid;       // an account's row shows its uid (else its login name)
    bool loginChallenge;     // the passport may ask a check code before it lets an account in
    bool loginRenewsCookies; // a cookie update logs in again
    bool newPeriodClearsSold;
    bool chartEndsUnknownGoods; // a chart reply without "Lists" means the goods does not exist
    RecordLook purchases;
    RecordLook wins;
    QList<QPair<QString, int>> profitRanges; // the profit run's ranges and their values
    int profitNameWidth;
};

// The platform a "type" number names, or nothing for a number no platform has:
// an unknown number is refused here, never taken for either platform.
std::optional<Platform> platformFromType(int type);

// The platform whose accounts the main window's tab shows, or nothing.
std::optional<Platform> platformOfTab(int tabIndex);

const PlatformInfo &platformInfo(Platform platform);

// Every platform, in the order of the main window's tabs.
const QList<Platform> &allPlatforms();

// The number of a platform as the vendor and the configuration write it.
inline int typeOf(Platform platform)
{
    return int(platform);
}
