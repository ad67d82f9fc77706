/*
 * Prepares the process environment, then runs the GoogleTest suite under a Qt application object.
 */
#include "support/TestEnvironment.h"

#ifdef KIVRA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TestEnvironment::setUp();
#ifdef KIVRA_TEST_MARK
    TestEnvironment::markChildren(KIVRA_TEST_MARK);
#endif
    // A GUI application picks its platform plugin when constructed, so this comes first; a preset
    // value wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
