#pragma once
// One application session for every test of a suite: `start` brings it up before the first test
// and it ends after the last. An application that did not come up fails every test instead of
// skipping it.

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>

#include "tests/x11/support/app_session.h"

namespace kiv::testing {

template <std::unique_ptr<AppSession> (*start)()>
class SuiteSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            session_ = start();
        } catch (const std::exception& error) {
            setUpError_ = error.what();
        }
    }
    static void TearDownTestSuite() { session_.reset(); }
    void SetUp() override { ASSERT_TRUE(session_) << setUpError_; }

    static AppSession& session() { return *session_; }

private:
    static inline std::unique_ptr<AppSession> session_;
    static inline std::string setUpError_;
};

}  // namespace kiv::testing
