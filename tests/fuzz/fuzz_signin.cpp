// The vendor account service's answers the login window and the registration
// windows read, the masked copy of the account list that goes to the log, the
// push channel's chunks and the notice feed.
#include "FuzzSupport.h"
#include "desk/notice/NoticeFeed.h"
#include "desk/push/PushProtocol.h"
#include "shell/core/LogMask.h"
#include "signin/VendorProtocol.h"
#include "signin/registration/RegistrationProtocol.h"

#include <QJsonArray>

FUZZ_STARTS_QT

namespace {

// A secret the masker must have blanked: long enough to be registered, and
// sharing no character with the mask itself (which could spell it again).
bool checkableSecret(const QString &secret)
{
    return secret.size() >= 8 && !secret.contains(QLatin1Char('*'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::bytes(data, size);

    const VendorProtocol::LoginReply login = VendorProtocol::readLogin(body);
    if (login.status != 0)
        FUZZ_CHECK(login.token.isEmpty() && login.qq.isEmpty() && login.nickname.isEmpty());

    const VendorProtocol::ListReply list = VendorProtocol::readList(body);
    if (list.status != 0)
        FUZZ_CHECK(list.entries.isEmpty());
    if (!list.parsed)
        FUZZ_CHECK(!list.handsOver());

    // The log never shows an account's password, however the list is written.
    const QString masked = VendorProtocol::maskedForLog(body);
    for (const VendorProtocol::ListEntry &entry : list.entries) {
        if (checkableSecret(entry.pwd) && masked.contains(entry.pwd)) {
            std::fprintf(stderr, "unmasked: %s\n", qPrintable(entry.pwd));
            FUZZ_CHECK(!masked.contains(entry.pwd));
        }
    }
    LogMask::clearSecrets(); // each input starts with a masker that knows nothing

    const VendorProtocol::ThirdStartReply start = VendorProtocol::readThirdStart(body);
    if (!start.ok)
        FUZZ_CHECK(start.loginUrl.isEmpty() && start.checkUrl.isEmpty());
    const VendorProtocol::ThirdCheckReply check = VendorProtocol::readThirdCheck(body);
    if (!check.tokenOk)
        FUZZ_CHECK(check.token.isEmpty());
    FUZZ_CHECK(check.status == 2 || !check.tokenOk);

    const RegistrationProtocol::ActionReply action = RegistrationProtocol::readActionReply(body);
    FUZZ_CHECK(!action.succeeded() || action.parsed);

    const QString chunk = PushProtocol::decodeChunk(body);
    FUZZ_CHECK(!chunk.contains(QChar(0)));

    bool ok = false;
    const QJsonArray notices = NoticeFeed::readList(body, &ok);
    if (!ok)
        FUZZ_CHECK(notices.isEmpty());
    for (int i = 0; i < notices.size(); ++i) {
        const NoticeFeed::Notice notice = NoticeFeed::noticeAt(notices, i);
        NoticeFeed::isOpenableLink(notice.link);
        FUZZ_CHECK(NoticeFeed::nextIndex(i, notices.size()) == (i + 1) % notices.size());
    }
    return 0;
}
