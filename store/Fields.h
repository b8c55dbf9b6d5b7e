#pragma once

#include <QLatin1StringView>

// The names of the two tables of DB.mdb and of their fields, as the file stores them.
namespace Tables {
inline constexpr QLatin1StringView accounts("BBS"), watched("WatchData");
} // namespace Tables

// Fields of table BBS (one row per forum account).
namespace AccountField {
inline constexpr QLatin1StringView bbs("BBS"), ipHost("IPHost"), userId("UserID"), password("Password"),
    replyLimit("ReplyLimit"), interval("Interval"), autoReply("AutoReply"), autoWatch("AutoWatch");
} // namespace AccountField

// Fields of table WatchData (one row per watched thread).
namespace WatchField {
inline constexpr QLatin1StringView topicLink("TopicLink"), replyUser("ReplyUser"), bbs("BBS");
} // namespace WatchField
