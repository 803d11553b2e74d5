#include <QCoreApplication>

#include <gtest/gtest.h>

// The publisher's timer and the lines of the client's thread need an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
