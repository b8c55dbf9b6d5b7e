#include "browser/PageDriver.h"

#include <QWebEngineView>

PageDriver::PageDriver(QWebEngineView *view, QObject *parent) : QObject(parent), m_view(view) {}

PageDriver::~PageDriver() = default;
