#include "records/RecordSource.h"

#include "records/source/NeteaseRecordSource.h"
#include "records/source/YygRecordSource.h"

using namespace RecordsProtocol;

std::unique_ptr<RecordSource> RecordSource::of(Platform platform)
{
    switch (platform) {
    case Platform::Netease:
        return std::make_unique<NeteaseRecordSource>();
    case Platform::Yyg:
        return std::make_unique<YygRecordSource>();
    }
    return nullptr;
}

ReplyKind RecordSource::route(const QString &replyUrl) const
{
    return RecordsProtocol::route(replyUrl, routes());
}

bool RecordSource::lists(List list, ReplyKind kind)
{
    return kind == (list == List::Purchases ? ReplyKind::Purchases : ReplyKind::Wins);
}
