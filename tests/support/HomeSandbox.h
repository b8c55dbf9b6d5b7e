#pragma once

// The folders a test works in, for the length of a scope: a fresh temporary folder becomes the
// current directory (where DB.mdb is looked for) and the home folder (where, in Qt's test mode,
// the password key and the browser profile live), and both are put back afterwards.
//
// A test program that drives the web engine keeps one home folder for its whole run: the
// engine reads it once when it starts, and programs running in parallel must not share one.
// Such programs ask for the program's home; every other sandbox gets a home of its own.
//
// Qt Core alone, so that the tests of every layer can use it.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

class HomeSandbox
{
public:
    enum class Home { OfItsOwn, OfTheProgram };

    explicit HomeSandbox(Home home = Home::OfItsOwn)
        : m_oldCwd(QDir::currentPath()), m_oldHome(qgetenv("HOME")),
          m_home(home == Home::OfItsOwn ? m_dir.path() : programHome())
    {
        qputenv("HOME", m_home.toUtf8());
        m_entered = m_dir.isValid() && QDir::setCurrent(m_dir.path());
    }
    ~HomeSandbox()
    {
        QDir::setCurrent(m_oldCwd);
        qputenv("HOME", m_oldHome);
    }
    HomeSandbox(const HomeSandbox &) = delete;
    HomeSandbox &operator=(const HomeSandbox &) = delete;

    // Whether the folder was made and is the current directory.
    bool isValid() const { return m_entered; }
    // A file in the current directory; with a home of its own that is the home folder too.
    QString path(const QString &name = QString()) const { return m_dir.filePath(name); }
    QString home() const { return m_home; }

private:
    static QString programHome()
    {
        static const QTemporaryDir home;
        return home.path();
    }

    QTemporaryDir m_dir;
    QString m_oldCwd;
    QByteArray m_oldHome;
    QString m_home;
    bool m_entered = false;
};
