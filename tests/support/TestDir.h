#pragma once
// The running GoogleTest test's own temporary folder, named "<suite>-<test>" (see TempDir.h).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDir.h"

namespace herdhop_test {

// "<suite>-<test>" of the running test (parameterised names included).
inline std::string TestLabel() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return "test";
    return std::string(info->test_suite_name()) + "-" + info->name();
}

class TestDir : public TempDir {
public:
    TestDir() : TempDir(TestLabel()) {}
};

}  // namespace herdhop_test
