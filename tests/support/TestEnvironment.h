#pragma once

#include <QString>

#include <gtest/gtest.h>

// Every test process runs with a temporary HOME and XDG folders (made in
// TestMain), so no test touches the user's own files.
class TestEnvironment
{
public:
    // Makes the temporary folders and points HOME, XDG_* and TMPDIR at them.
    static void setUp();
    // Gives the processes this one starts the mark (KIVRA_TEST_MARK) by which
    // the clean-up after the suite finds what they left running. The first
    // test process of a run (no mark yet) also leaves the user's desktop: no X
    // display, and a session bus and a sound server that are not there, so no
    // test reaches (or starts, as D-Bus and libpulse would) the user's own;
    // tests start their own. Processes it starts as children keep what it
    // gave them.
    static void markChildren(const char* mark);
    static QString root();
    // Empties the settings: deletes the defaults file and forgets the loaded
    // standard defaults and registered values.
    static void resetSettings();
    // Removes and recreates every temporary folder.
    static void wipeFolders();
};

// Base fixture: each test starts with empty settings and folders.
class KivraTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};
