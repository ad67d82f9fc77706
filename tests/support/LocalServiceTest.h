#pragma once

#include "support/DevServiceProcess.h"
#include "support/TestEnvironment.h"

#include <QString>
#include <QUrl>

#include <memory>

// A test suite that shares one run of the local service: started before the
// suite's first test, stopped after its last. Fixtures begin their SetUp with
// ASSERT_SERVICE_RUNNING().
class LocalServiceTest : public KivraTest
{
protected:
    static void SetUpTestSuite()
    {
        s_startError.clear();
        s_service = std::make_unique<DevServiceProcess>();
        if (!s_service->start()) {
            s_startError = s_service->errorString();
            s_service.reset();
        }
    }
    static void TearDownTestSuite() { s_service.reset(); }
    // The service's API address; empty when it did not start, so that a
    // fixture's tear-down after the failed ASSERT_SERVICE_RUNNING() sends its
    // clean-up nowhere instead of crashing the test.
    static QUrl serviceApiUrl() { return s_service ? s_service->apiUrl() : QUrl(); }

    static inline std::unique_ptr<DevServiceProcess> s_service;
    static inline QString s_startError;
};

#define ASSERT_SERVICE_RUNNING()                                                                             \
    ASSERT_TRUE(LocalServiceTest::s_service)                                                                 \
        << "local service: " << LocalServiceTest::s_startError.toStdString()
