#pragma once

#include <QLatin1StringView>

// The names of the two tables of DB.mdb and of their fields, as the file stores them.
namespace Tables {
inline constexpr QLatin1StringView accounts("BBS");
inline constexpr QLatin1StringView watched("WatchData");
} // namespace Tables

// Fields of table BBS (one row per forum account).
namespace AccountField {
inline constexpr QLatin1StringView bbs("BBS");
inline constexpr QLatin1StringView ipHost("IPHost");
inline constexpr QLatin1StringView userId("UserID");
inline constexpr QLatin1StringView password("Password");
inline constexpr QLatin1StringView replyLimit("ReplyLimit");
inline constexpr QLatin1StringView interval("Interval");
inline constexpr QLatin1StringView autoReply("AutoReply");
inline constexpr QLatin1StringView autoWatch("AutoWatch");
} // namespace AccountField

// Fields of table WatchData (one row per watched thread).
namespace WatchField {
inline constexpr QLatin1StringView topicLink("TopicLink");
inline constexpr QLatin1StringView replyUser("ReplyUser");
inline constexpr QLatin1StringView bbs("BBS");
} // namespace WatchField
