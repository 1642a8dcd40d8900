// Linked into every test program: a test that ends skipped, by GTEST_SKIP or because its
// suite's SetUpTestSuite failed or skipped, fails instead, unless tests/expected_skips.txt
// lists it. With QUORVEL_NO_SKIPS=1, for the run that exists to execute what the list
// allows elsewhere, every skip fails.
// (A skip reads as a pass in the summary; a run that did not test something must say so.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

const char* const SkipList = QUORVEL_SOURCE_DIR "tests/expected_skips.txt";

// The full names the list allows to skip; blank lines and # comments aside.
std::set<std::string> ExpectedSkips()
{
    std::set<std::string> names;
    const char* noSkips = std::getenv("QUORVEL_NO_SKIPS");
    if (noSkips && std::string(noSkips) == "1")
        return names;
    std::ifstream list(SkipList);
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream words(line);
        std::string name;
        if (words >> name && name[0] != '#')
            names.insert(name);
    }
    return names;
}

class SkipsFail : public testing::EmptyTestEventListener {
    // End events reach the listeners last appended first: this runs before the result
    // printer, which then reports the test as failed, not skipped.
    void OnTestEnd(const testing::TestInfo& test) override
    {
        // A skip in SetUpTestSuite or in an environment's SetUp lets the tests run on a
        // set-up that stopped half way.
        const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
        const bool skipped = test.result()->Skipped() || unit.current_test_suite()->ad_hoc_test_result().Skipped() ||
                             unit.ad_hoc_test_result().Skipped();
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        if (skipped && !ExpectedSkips().contains(name))
            ADD_FAILURE() << name << " was skipped, or its set-up was, and " << SkipList
                          << " does not list it (or QUORVEL_NO_SKIPS=1 allows no skip)";
    }
};

const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new SkipsFail);
    return true;
}();

}  // namespace
