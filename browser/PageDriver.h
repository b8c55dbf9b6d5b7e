#pragma once

#include <QObject>

class QWebEngineView;

// Drives the embedded browser: opens pages, waits for them and runs the document operations
// of the login, the listing read, the inbox check and the reply poster.
class PageDriver : public QObject
{
    Q_OBJECT

public:
    explicit PageDriver(QWebEngineView *view, QObject *parent = nullptr);
    ~PageDriver() override;

    QWebEngineView *view() const { return m_view; }

private:
    QWebEngineView *m_view;
};
