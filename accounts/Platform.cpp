#include "accounts/Platform.h"

namespace {

PlatformInfo netease()
{
    PlatformInfo p;
    p.platform = Platform::Netease;
    p.tabIndex = 0;
    p.name = QStringLiteral("网易一元夺宝");
    p.shortName = QStringLiteral("夺宝");
    p.trendTitle = QStringLiteral("网易夺宝");
    p.trendButton = QStringLiteral("一元夺宝走势");
    p.listName = QStringLiteral("neteaseListWidget");
    p.titleColour = 0xe9274c;
    p.chartColour = 0xe9274c;
    p.accentLabels = true;
    p.progressTrack = QStringLiteral(":/ad/progressbarbg_db");
    p.progressTrackWidth = 16;
    p.progressInset = 70;
    p.progressBottomMargin = 50;
    p.chartRelabels = false;
    p.watchTickMs = 1000;
    p.watchTitle = QStringLiteral("正在进行第【%1】期");
    p.bonusName = QStringLiteral("红包");
    p.party = Party::Netease;
    p.dataRole = HostRole::VendorNeteaseData;
    p.goodsIdParam = QStringLiteral("goodsid");
    p.chartStamped = true;
    p.rankingRole = HostRole::VendorNeteaseRank;
    p.rankingPrefix = QStringLiteral("rank163_");
    p.userHomeRole = HostRole::NeteaseWeb;
    p.userHomePath = QStringLiteral("/user/index.do?cid=");
    p.draws = {QStringLiteral("period"),
               QStringLiteral("nickname"),
               QStringLiteral("cost"),
               QStringLiteral("luckycode"),
               QString(),
               false,
               false};
    p.searchIdKey = QStringLiteral("goosID");
    p.searchNameKey = QStringLiteral("goodsSname");
    p.rankWinnerKey = QStringLiteral("nickname");
    p.rankLinkKey = QStringLiteral("cid");
    p.listShowsUid = true;
    p.loginChallenge = true;
    p.loginRenewsCookies = false;
    p.newPeriodClearsSold = false;
    p.chartEndsUnknownGoods = false;
    using C = RecordColumn;
    const QList<QPair<QString, int>> counts = {{QStringLiteral("最近10条"), 10},
                                               {QStringLiteral("最近20条"), 20},
                                               {QStringLiteral("最近30条"), 30}};
    const QList<C> columns = {C::GoodsId, C::Period, C::GoodsName, C::Count, C::LuckyCode, C::Time};
    p.purchases = {counts, columns, {{2, 330}}};
    p.wins = {counts, columns, {{2, 250}}};
    p.profitRanges = {{QStringLiteral("今天"), 1},
                      {QStringLiteral("最近1周"), 2},
                      {QStringLiteral("最近1个月"), 3},
                      {QStringLiteral("最近3个月"), 4}};
    p.profitNameWidth = 330;
    return p;
}

PlatformInfo yyg()
{
    PlatformInfo p;
    p.platform = Platform::Yyg;
    p.tabIndex = 1;
    p.name = QStringLiteral("一元云购");
    p.shortName = QStringLiteral("云购");
    p.trendTitle = QStringLiteral("一元云购");
    p.trendButton = QStringLiteral("云购夺宝走势");
    p.listName = QStringLiteral("yygListWidget");
    p.titleColour = 0xe8561d;
    p.chartColour = 0xfc7638;
    p.accentLabels = false;
    p.progressTrack = QStringLiteral(":/ad/progressbg");
    p.progressTrackWidth = 15;
    p.progressInset = 60;
    p.progressBottomMargin = 48;
    p.chartRelabels = true;
    p.watchTickMs = 300;
    p.watchTitle = QStringLiteral("第(%1期)云");
    p.bonusName = QStringLiteral("福分");
    p.party = Party::Yyg;
    p.dataRole = HostRole::VendorYygApi;
    p.goodsIdParam = QStringLiteral("goodsID");
    p.chartStamped = false;
    p.rankingRole = HostRole::VendorYygRank;
    p.rankingPrefix = QStringLiteral("rank_");
    p.userHomeRole = HostRole::YygUserHome;
    p.userHomePath = QStringLiteral("/");
    p.draws = {QStringLiteral("codePeriod"),
               QStringLiteral("userName"),
               QStringLiteral("buyNum"),
               QStringLiteral("codeRNO"),
               QStringLiteral("codePrice"),
               true,
               true};
    p.searchIdKey = QStringLiteral("goodsID");
    p.searchNameKey = QStringLiteral("goodsSName");
    p.rankWinnerKey = QStringLiteral("userName");
    p.rankLinkKey = QStringLiteral("userWeb");
    p.listShowsUid = false;
    p.loginChallenge = false;
    p.loginRenewsCookies = true;
    p.newPeriodClearsSold = true;
    p.chartEndsUnknownGoods = true;
    using C = RecordColumn;
    const QList<QPair<QString, int>> counts = {{QStringLiteral("最近5条"), 5},
                                               {QStringLiteral("最近10条"), 10},
                                               {QStringLiteral("最近20条"), 20}};
    p.purchases = {counts,
                   {C::GoodsId, C::Period, C::GoodsName, C::Count, C::Winner, C::Price, C::Time},
                   {{4, 180}, {2, 250}, {6, 150}}};
    p.wins = {counts + QList<QPair<QString, int>>{{QStringLiteral("全部"), 0}},
              {C::GoodsId, C::Period, C::GoodsName, C::Count, C::Price, C::Time},
              {{2, 250}, {4, 180}}};
    p.profitRanges = {{QStringLiteral("今天"), 0},
                      {QStringLiteral("最近1周"), 7},
                      {QStringLiteral("最近1个月"), 30},
                      {QStringLiteral("最近3个月"), 90}};
    p.profitNameWidth = 300;
    return p;
}

// A new platform must be added to this list as well as to the enum. The order matters too, as
// allPlatforms() repeats it and promises the order of the tabs.
const QList<PlatformInfo> &descriptors()
{
    // Built on the first call and constant afterwards, so references to its elements stay valid
    // until the program ends.
    static const QList<PlatformInfo> all = {netease(), yyg()};
    return all;
}

} // namespace

// Type 1 gives Netease and 2 gives Yyg; 0 or 3 gives nullopt, which callers must check before they
// use the result.
std::optional<Platform> platformFromType(int type)
{
    for (const PlatformInfo &info : descriptors()) {
        if (typeOf(info.platform) == type)
            return info.platform;
    }
    return std::nullopt;
}

// Tab indexes start at 0 and types at 1, so the number 1 means Yyg here but Netease in
// platformFromType().
std::optional<Platform> platformOfTab(int tabIndex)
{
    for (const PlatformInfo &info : descriptors()) {
        if (info.tabIndex == tabIndex)
            return info.platform;
    }
    return std::nullopt;
}

// Returns a reference into the static list, so callers may keep it without copying. An enumerator
// without a descriptor would run into Q_UNREACHABLE(), which is undefined behaviour and not an
// error that can be caught.
const PlatformInfo &platformInfo(Platform platform)
{
    for (const PlatformInfo &info : descriptors()) {
        if (info.platform == platform)
            return info;
    }
    // Every enumerator has a descriptor above; this line is never reached.
    Q_UNREACHABLE();
}

const QList<Platform> &allPlatforms()
{
    // The lambda runs once, on the first call, and takes the platforms from descriptors(), so this
    // list cannot fall out of step with it.
    static const QList<Platform> all = [] {
        QList<Platform> list;
        for (const PlatformInfo &info : descriptors())
            list.append(info.platform);
        return list;
    }();
    return all;
}
