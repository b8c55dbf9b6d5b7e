/*
 * Shows a link address as plain label text and opens it through one process-wide opener, falling
 * back to QDesktopServices when that opener is empty.
 */
#include "forms/UrlLabel.h"

#include "resources/Texts.h"
#include "store/Errors.h"

#include <QDesktopServices>

namespace {
UrlLabel::Opener &opener()
{
    // A function-local static, shared by every UrlLabel.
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

void UrlLabel::open(const QString &url)
{
    setUrl(url);
    const QUrl target = QUrl::fromUserInput(url);
    const bool opened =
        !url.isEmpty() && target.isValid() && (opener() ? opener()(target) : QDesktopServices::openUrl(target));
    if (!opened)
        throw QuenloError(Texts::addressNotOpened().arg(url));
    // Reached only after a successful open, because any failure has already thrown.
    setStyleSheet(QStringLiteral("color: purple"));  // the visited colour
}

void UrlLabel::setOpener(Opener o)
{
    opener() = std::move(o);
}
