#pragma once

#include "tests/support/TestSupport.h"
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include "tests/support/TestHttpServer.h"

// Pages and answers the two platforms give, shaped as their sites write them.
namespace AddAccountFixtures {

inline QByteArray passportSuccessPage()
{
    return QByteArray("<html><head><title>跳转提示</title></head><body>登录成功，正在跳转"
                      "</body></html>");
}

inline QByteArray passportRefusalPage(const QByteArray &hint)
{
    return "<html><head><title>网易通行证</title></head><body><div class=\"box\">"
           "<div class=\"info\" id=\"eHint\">" +
           hint + "</div></div></body></html>";
}

// A profile page; an empty nickname or user id leaves that part out.
inline QByteArray profilePage(const QByteArray &nickname, const QByteArray &avatar,
                              const QByteArray &userId)
{
    QByteArray page = "<html><head><title>我的夺宝</title></head><body><div class=\"user\">\n";
    if (!nickname.isEmpty())
        page += "<span class=\"txt\" pro=\"nickname\">" + nickname + "</span>\n";
    page += "<img pro=\"avatar\" class=\"avatar\" src=\"" + avatar + "\">\n</div>\n";
    if (!userId.isEmpty())
        page += "<script>var user = { cid : '" + userId + "', name : 'x' };</script>\n";
    return page + "</body></html>";
}

inline QByteArray pngBytes(const QColor &colour)
{
    return TestSupport::pngBytes(colour, QSize(16, 8));
}

// The session cookie a successful passport login sets.
inline ScriptedReply withSessionCookie(ScriptedReply reply, const QByteArray &value)
{
    reply.headers.append({"Set-Cookie", "OTOKEN_W=" + value + "; Path=/"});
    return reply;
}

inline QList<RecordedRequest> requestsTo(const TestHttpServer &server, const QByteArray &path)
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &r : server.requests()) {
        if (r.path() == path)
            found.append(r);
    }
    return found;
}

// Whether the names occur in this order among the request's headers.
inline bool headersInOrder(const RecordedRequest &request, const QList<QByteArray> &names)
{
    int next = 0;
    for (const QByteArray &name : request.headerNames()) {
        if (next < names.size() && name.compare(names.at(next), Qt::CaseInsensitive) == 0)
            ++next;
    }
    return next == names.size();
}

} // namespace AddAccountFixtures
