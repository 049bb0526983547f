// JSONP unwrapping of the Yyg replies: the payload between the first "(" and
// the first ")" after it, and the JSON read from it with defaults.
#include "FuzzSupport.h"
#include "shell/core/ReplyDecoding.h"

#include <QJsonObject>

FUZZ_STARTS_QT

namespace {

// QRegExp's minimal exact match of ".*\((.*)\)" from the first position: the
// shortest match ends at the first ")" that has a "(" before it, and its
// capture starts after the first "(".
QString expectedPayload(const QString &text)
{
    const int open = text.indexOf(QLatin1Char('('));
    if (open < 0)
        return QString();
    const int close = text.indexOf(QLatin1Char(')'), open + 1);
    if (close < 0)
        return QString();
    return text.mid(open + 1, close - open - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::bytes(data, size);
    const QString text = Reply::text(body);
    const QString payload = Reply::jsonpPayload(text);
    FUZZ_CHECK(payload == expectedPayload(text));

    bool ok = false;
    const QJsonObject object = Reply::parseJsonp(body, &ok);
    bool direct = false;
    const QJsonObject again = Reply::parseObject(payload.toUtf8(), &direct);
    FUZZ_CHECK(ok == direct && object == again);
    FUZZ_CHECK(ok || object.isEmpty());

    // Every member read the ways the replies are read.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const qint64 wide = Reply::integer64(object, it.key());
        const int narrow = Reply::integer(object, it.key());
        const QString asText = Reply::string(object, it.key());
        if (it.value().isString())
            FUZZ_CHECK(asText == it.value().toString());
        if (it.value().isBool() || it.value().isNull() || it.value().isArray() ||
            it.value().isObject())
            FUZZ_CHECK(wide == 0 && narrow == 0 && asText.isEmpty());
    }
    return 0;
}
