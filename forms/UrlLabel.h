#pragma once

#include <QLabel>
#include <QUrl>

#include <functional>

// A link label that hands its address to the desktop, which opens it in the user's default
// browser. Tests replace the opener to see what would have been opened.
class UrlLabel : public QLabel
{
    Q_OBJECT

public:
    explicit UrlLabel(QWidget *parent = nullptr);

    void setUrl(const QString &url);
    QString url() const { return m_url; }
    // Sets the address and opens it; throws QuenloError naming it when the desktop could not.
    void open(const QString &url);

    using Opener = std::function<bool(const QUrl &)>;
    // Replaces the desktop's opener (tests); an empty function restores it.
    static void setOpener(Opener opener);

private:
    QString m_url;
};
