#pragma once

#include "accounts/NetworkCookie.h"
#include "accounts/SubAccount.h"

#include <QString>

// What an account dashboard hands each of its tabs, once, right after it is built:
// the platform, the sub-account (none when anonymous), the cookie store the tabs
// copy their cookies from, and the vendor session token.
struct DashboardContext
{
    int platform = 0; // PlatformType
    int userId = 0;   // the sub-account's platform uid; 0 when anonymous
    QString account;  // its login name
    QString nickname;
    CookieSource cookies;
    QString token;
    bool anonymous = true;
    QString trendTitle; // the platform's trend tab caption, set by the dashboard

    static DashboardContext ofAccount(const SubAccount &record, const CookieSource &cookies,
                                      const QString &token)
    {
        DashboardContext context;
        context.platform = record.type;
        context.userId = record.uid;
        context.account = record.account;
        context.nickname = record.nickname;
        context.cookies = cookies;
        context.token = token;
        context.anonymous = false;
        return context;
    }

    static DashboardContext anonymousOn(int platform, const QString &token)
    {
        DashboardContext context;
        context.platform = platform;
        context.token = token;
        return context;
    }
};

// A tab of the account dashboard. The dashboard lists its tabs in their order on
// screen; adding one is one line there.
class DashboardTab
{
public:
    virtual ~DashboardTab() = default;
    // The tab's caption; an empty one leaves the tab out.
    virtual QString title(const DashboardContext &context) const = 0;
    // Takes what the tab works with. Called once, in tab order.
    virtual void setup(const DashboardContext &context) = 0;
};
