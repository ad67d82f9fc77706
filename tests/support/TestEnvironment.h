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
