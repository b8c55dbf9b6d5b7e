/*
 * Returns each user-facing string of the program from its own inline function, grouped by the part
 * of the program that shows it; most are Chinese, some English. Texts with %1, %2 and so on are
 * templates whose placeholders are filled with QString::arg, as UrlLabel::open does with
 * addressNotOpened. Nothing here holds state.
 */
#pragma once

#include <QString>

// The user-facing texts of Quenlo, in one place.
namespace Texts {

inline QString appCaption() { return QStringLiteral("Quenlo"); }
// Tells a user running as root why the embedded browser cannot start, and offers two ways out: a
// normal user, or QTWEBENGINE_DISABLE_SANDBOX=1 at the cost of the sandbox.
inline QString sandboxAsRoot()
{
    return QStringLiteral("Quenlo is running as root, and as root its embedded browser cannot start with its sandbox "
                          "on. Run Quenlo as a normal user, or, knowing that forum pages are then shown without the "
                          "sandbox, start it with QTWEBENGINE_DISABLE_SANDBOX=1 set.");
}
// Names both DISPLAY and WAYLAND_DISPLAY, so it fits the case where neither is set, and points to
// xvfb-run -a for machines without a desktop.
inline QString noDisplay()
{
    return QStringLiteral("Quenlo needs a desktop display, and no display is set (neither DISPLAY nor "
                          "WAYLAND_DISPLAY). Start it from a desktop session, or on a machine without one on a "
                          "virtual display with xvfb-run -a.");
}
// Unlike noDisplay, here a Wayland session exists but DISPLAY is unset, and the text asks for
// XWayland.
inline QString waylandWithoutX11()
{
    return QStringLiteral("Quenlo needs an X11 display, and this Wayland session has none: DISPLAY is not set. "
                          "Turn on XWayland in the desktop (it sets DISPLAY) and start Quenlo again.");
}

// Account database
inline QString fieldEmpty() { return QStringLiteral("字段：%1不能为空..."); }
// %1 takes the minimum interval in minutes.
inline QString intervalTooShort() { return QStringLiteral("时间不能低于%1分钟，否则容易被封号哦!"); }
inline QString confirmDelete() { return QStringLiteral("确定删除？"); }
// An English caption, beside the Chinese saveAccountsCaption.
inline QString confirmCaption() { return QStringLiteral("Confirm"); }
inline QString saveAccountsQuestion() { return QStringLiteral("论坛账号的修改还没有保存，是否保存？"); }
inline QString saveAccountsCaption() { return QStringLiteral("确认"); }
// The answers to a question whether to save.
inline QString saveAnswer() { return QStringLiteral("保存"); }
inline QString discardAnswer() { return QStringLiteral("不保存"); }
inline QString cancelAnswer() { return QStringLiteral("取消"); }
inline QString confirmDeleteRecord() { return QStringLiteral("Delete record?"); }
// %1 is the table and %2 the missing field.
inline QString missingColumn() { return QStringLiteral("数据库的表%1缺少字段%2，无法打开论坛列表和监视的贴子。"); }
// Four placeholders: the value, the field name, then the lowest and highest allowed values.
inline QString valueOutOfRange() { return QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4"); }

// Common replies
inline QString needCommonReply() { return QStringLiteral("常用回贴至少要有一个！"); }

// Automation
inline QString startCaption() { return QStringLiteral("启动盯/回贴"); }
inline QString stopCaption() { return QStringLiteral("停止..."); }
// %1 takes the forum name; replyNotSent adds the failure reason as %2.
inline QString replyingForum() { return QStringLiteral("<R>:正在回复%1论坛贴子..."); }
inline QString allRepliesDone() { return QStringLiteral("<O>:全部回复完成!"); }
inline QString replyNotSent() { return QStringLiteral("<R>:%1论坛贴子回复失败：%2"); }
// %1 is the number of threads tried and %2 how many replies succeeded.
inline QString repliesPartlyDone() { return QStringLiteral("<O>:回复结束，%1个贴子中回复成功%2个!"); }
inline QString checkingForum() { return QStringLiteral("<C>:正在检查%1论坛贴子..."); }
inline QString allChecksDone() { return QStringLiteral("<O>:全部检查完成!"); }
inline QString loginFailed() { return QStringLiteral("%1论坛登录失败"); }
inline QString newPrivateMessages() { return QStringLiteral("您%1论坛上有新短消息"); }
inline QString newRepliesHint() { return QStringLiteral("您有新回复！"); }
// Filled with the address by UrlLabel::open, which throws it inside a QuenloError.
inline QString addressNotOpened() { return QStringLiteral("无法打开网址：%1"); }

// Page driver
inline QString listingMarker() { return QStringLiteral("版块最后发表状态"); }
inline QString inboxMarker() { return QStringLiteral("收件箱"); }
inline QString interfaceNotSupported() { return QStringLiteral("Interface not supported"); }
inline QString notAnInteger() { return QStringLiteral("'%1' is not a valid integer value"); }
inline QString errorIpHost() { return QStringLiteral("Error IPHost!"); }
// %1 is the page and %2 the time limit in seconds.
inline QString pageTimeout() { return QStringLiteral("The page %1 did not finish loading within %2 seconds."); }
// %2 names the element looked for, shown in double quotes.
inline QString elementMissing() { return QStringLiteral("The page %1 has no element \"%2\"."); }
inline QString pageNotShown() { return QStringLiteral("The page %1 did not open: the answer left the previous page in place."); }
// %2 carries the reason the page could not be read.
inline QString pageUnreadable() { return QStringLiteral("The page %1 could not be read: %2"); }

// Message file
inline QString unableToWrite() { return QStringLiteral("Unable to write to %1"); }
inline QString unableToRead() { return QStringLiteral("Unable to read %1"); }
// %1 names the file; the text warns that edits to common and manual replies made in this run will
// not be saved.
inline QString messageFileUnread() { return QStringLiteral("无法读取%1：本次运行中对常用回贴和手动回贴内容的修改都不会被保存。"); }

// Manual reply window
inline QString manualDefaultMessage() { return QStringLiteral("顶一顶，顺便提高一下知名度...:)"); }
inline QString watchSaved() { return QStringLiteral("保存成功，所选项目将被自动监视回贴状况及智能回贴！"); }
inline QString complete() { return QStringLiteral("Complete!"); }
// %1 is a count and %2 the list of threads, placed after the embedded newline; repliesNotReached
// below works the same way.
inline QString repliesMissed() { return QStringLiteral("%1个贴子没有回复成功：\n%2"); }
inline QString repliesNotReached() { return QStringLiteral("回贴中止，其余%1个贴子没有回复：\n%2"); }
inline QString manualWaitsForPass() { return QStringLiteral("手动回贴窗口将在当前的检查或回复结束后打开..."); }
inline QString manualNotOpened() { return QStringLiteral("手动回贴窗口未打开：等待期间选中了别的论坛，请重新双击。"); }
// %1 carries the reason; the text says the database and the window both keep their watched threads
// unchanged.
inline QString watchNotSaved() { return QStringLiteral("监视的贴子未能保存（%1）。数据库中和窗口里的监视贴子都保持原样。"); }
inline QString watchValueTooLong()
{
    // Three placeholders: the thread's subject, the name of the value that is too long, and the
    // character limit.
    return QStringLiteral("无法保存：主题“%1”的%2超过%3个字符。监视的贴子未做任何更改。");
}

} // namespace Texts
