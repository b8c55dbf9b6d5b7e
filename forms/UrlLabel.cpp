#include "forms/UrlLabel.h"

#include "resources/Texts.h"
#include "store/Errors.h"

#include <QDesktopServices>

namespace {
UrlLabel::Opener &opener()
{
    static UrlLabel::Opener o;
    return o;
}
} // namespace

UrlLabel::UrlLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void UrlLabel::setUrl(const QString &url)
{
    m_url = url;
    setText(url);
}

bool UrlLabel::click()
{
    const QUrl target = QUrl::fromUserInput(m_url);
    if (m_url.isEmpty() || !target.isValid())
        return false;
    const bool opened = opener() ? opener()(target) : QDesktopServices::openUrl(target);
    if (opened)
        setStyleSheet(QStringLiteral("color: purple"));  // the visited colour
    return opened;
}

void UrlLabel::open(const QString &url)
{
    setUrl(url);
    if (!click())
        throw QuenloError(Texts::addressNotOpened().arg(url));
}

void UrlLabel::setOpener(Opener o)
{
    opener() = std::move(o);
}
