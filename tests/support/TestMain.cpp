// Shared main() of the test programs.

#include "support/HeadlessEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    prepareHeadlessEnvironment();
    QApplication app(argc, argv);
    prepareHeadlessApplication();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
