#pragma once

#include <QString>
#include <stdexcept>

// An error with a message for the user. Everything below the windows reports failures by
// throwing one of these; the windows' event guard shows the message in the error box.
class QuenloError : public std::runtime_error
{
public:
    explicit QuenloError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A batch write that the database refused as a whole: nothing of it was written. reason()
// is the database's own account of why, for callers that word the message themselves.
class WriteRefused : public QuenloError
{
public:
    WriteRefused(const QString &message, const QString &reason) : QuenloError(message), m_reason(reason) {}
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

// The silent abort: it ends what is under way like any error, but nobody shows it.
class SilentAbort : public std::runtime_error
{
public:
    SilentAbort() : std::runtime_error("Operation aborted") {}
};
