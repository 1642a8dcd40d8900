// Linked into every test program: each test starts as the first one did, whatever the
// tests before it typed, saved or left running.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

class FreshStart : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { StartTestAfresh(); }
};

const bool FreshStartInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
    return true;
}();

}  // namespace
