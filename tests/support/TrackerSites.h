#pragma once

#include "tests/support/TestHttpServer.h"

#include <QByteArray>
#include <QString>

#include <memory>

class TrendTracker;

// The loopback platform sites and vendor services one trend window talks to, and trackers
// set up on them as the dashboard sets one up for a signed-in account. The balance pages
// answer; the vendor answers the goods name and the draw list the test sets; the watch
// page is the test's to route on web(). hosts.ini points every role of both platforms here.
class TrackerSites
{
public:
    static const QByteArray kNeteaseToken; // OTOKEN_DUOBAO of the NetEase session

    TrackerSites();
    ~TrackerSites();

    TestHttpServer &web() { return *m_web; }
    TestHttpServer &vendor() { return *m_vendor; }
    // The vendor's draw list from now on (empty: an empty reply).
    void setDraws(const QByteArray &draws) { m_draws = draws; }
    QByteArray draws() const { return m_draws; }

    // A tracker of platform `type` for user 777 ("alice"), its first balance read, watching
    // `goods`; its timer is slowed to an hour, so the test ticks by hand. Requests seen so
    // far are cleared. Null when watching did not start.
    std::unique_ptr<TrendTracker> watching(int type, const QString &goods,
                                           const QString &nickname = QString());
    // One tick's requests of watch page and chart, as the timer sends them.
    static void tick(TrendTracker &tracker);

private:
    std::unique_ptr<TestHttpServer> m_web;    // the platform sites
    std::unique_ptr<TestHttpServer> m_vendor; // the vendor's data services
    QByteArray m_draws;
};
