#pragma once

#include <QString>

#include <map>
#include <memory>

class QWebEngineProfile;

// The embedded browser's disk profile "Quenlo", whose cookies live in GetCookiesFolder().
// Made on first use, not earlier: the session reset deletes the cookie files at start-up
// before any page exists. One profile for the whole process, freed with the application
// object; every page on it must be gone by then. Pages that belong to no forum user show it.
QWebEngineProfile *QuenloProfile();

// One browser profile for each forum user: the host of the forum (letter case ignored) and the
// user name (exact). The engine keeps cookies per host name, so two users of one forum, or
// forums on two folders or ports of one host name, would otherwise share one login. Each
// profile is off the record: its cookies live in memory until the run ends, so every run logs
// in afresh. The profiles live as long as this object; every page on them must be gone first.
class ForumUserProfiles
{
public:
    ForumUserProfiles();
    ~ForumUserProfiles();
    ForumUserProfiles(const ForumUserProfiles &) = delete;
    ForumUserProfiles &operator=(const ForumUserProfiles &) = delete;

    // That user's profile, made on first use.
    QWebEngineProfile *profileFor(const QString &host, const QString &user);

private:
    std::map<QString, std::unique_ptr<QWebEngineProfile>> m_profiles;
};
