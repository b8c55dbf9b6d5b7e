#include "browser/ForumSession.h"

#include "browser/BrowserProfile.h"
#include "browser/PageDriver.h"
#include "browser/core/Addresses.h"
#include "browser/core/BlockingPause.h"
#include "browser/core/LoginHosts.h"
#include "resources/Texts.h"
#include "store/Cipher.h"

ForumSession::ForumSession(QWebEngineView *view, std::function<int()> pageChangeSeconds)
    : m_profiles(std::make_unique<ForumUserProfiles>()),
      m_driver(std::make_unique<PageDriver>(view)),
      m_pageChangeSeconds(std::move(pageChangeSeconds))
{
}

ForumSession::~ForumSession() = default;

void ForumSession::openHostList() { FLoginHosts = std::make_unique<LoginHosts>(); }
void ForumSession::closeHostList() { FLoginHosts.reset(); }

bool ForumSession::isLoginHost(const QString &host, const QString &user) const
{
    return FLoginHosts && FLoginHosts->contains(host, user);
}

void ForumSession::addLoginHost(const QString &host, const QString &user)
{
    if (FLoginHosts)
        FLoginHosts->add(host, user);
}

void ForumSession::removeLoginHost(const QString &host, const QString &user)
{
    if (FLoginHosts)
        FLoginHosts->remove(host, user);
}

void ForumSession::waitBrowser(bool withRefresh)
{
    m_driver->waitReady();
    if (withRefresh) {
        m_driver->reload();
        m_driver->waitReady();
    }
}

bool ForumSession::login(const QString &ipHost, const QString &userId, const QString &storedPassword)
{
    const QString host = ForumHostOf(ipHost);
    // Even a user logged in already needs its own cookies back in the browser.
    m_driver->useProfile(m_profiles->profileFor(host, userId));
    if (isLoginHost(host, userId))
        return true;
    m_driver->navigate(LoginPageUrl(ipHost));
    waitBrowser(false);
    if (m_driver->hasLoginForm()) {
        // Deciphered only once the form is known to be there, and before anything is filled.
        const QString password = VanduDecrypt(storedPassword, PasswordKey::load());
        m_driver->submitLogin(userId, password);
        waitBrowser(false);
        addLoginHost(host, userId);
    }
    BlockingPause(m_pageChangeSeconds() * 1000);
    return true;
}

int ForumSession::readTopicTable(const QString &ipHost, bool isThreads, TTopicRows &rows, int &rowCount)
{
    const QString url = ListingUrl(ipHost, isThreads);
    // Without a listing address whatever page is shown would be read as this account's.
    if (url.isEmpty())
        return 0;
    m_driver->navigate(url);
    waitBrowser(true);
    return m_driver->readTopicTable(Texts::listingMarker(), rows, rowCount);
}

bool ForumSession::checkInbox(const QString &ipHost)
{
    m_driver->navigate(InboxUrl(ipHost));
    waitBrowser(true);
    return InboxLinkShowsNew(m_driver->inboxLinkText(Texts::inboxMarker()));
}

bool ForumSession::postReply(const QString &url, const QString &text)
{
    m_driver->navigate(url);
    waitBrowser(false);
    if (!m_driver->fillReply(text))
        return false;
    BlockingPause(500);
    // The form can have gone in the meantime: the page's own scripts run during the pause.
    if (!m_driver->submitReply())
        return false;
    waitBrowser(false);
    return m_driver->lastLoadSucceeded();
}
