#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Gives a test program a home folder of its own for the length of its run. In test mode the
// web engine's profile (cookies), the password key and Qt's test paths all live under the home
// folder; test programs that drive the browser and run in parallel must not share them.
// Including this header is enough: the environment is registered once per program and sets
// HOME before the first test, before the web engine starts.
class OwnHome : public ::testing::Environment
{
public:
    void SetUp() override { qputenv("HOME", m_home.path().toUtf8()); }

private:
    QTemporaryDir m_home;
};

inline ::testing::Environment *const ownHomeEnvironment = ::testing::AddGlobalTestEnvironment(new OwnHome);
