// Every input that once broke a fuzz harness, run through that harness again: it must now pass
// under the sanitizers. tests/fuzz/regressions/TARGET/ holds the inputs of each target.
#include "tests/fuzz/FuzzTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {
namespace fs = std::filesystem;

TEST(FuzzRegressions, EveryKeptInputPassesItsHarness) {
    fuzz::Prepare();
    const fs::path root = BRUMBLET_FUZZ_REGRESSIONS;
    ASSERT_TRUE(fs::is_directory(root));
    for (const auto& dir : fs::directory_iterator(root)) {
        if (!dir.is_directory()) continue;
        const std::string target = dir.path().filename().string();
        auto it = fuzz::Targets().find(target);
        ASSERT_NE(it, fuzz::Targets().end()) << "no harness named " << target;
        std::vector<fs::path> inputs;
        for (const auto& f : fs::directory_iterator(dir.path()))
            if (f.is_regular_file() && f.path().filename() != "README.md") inputs.push_back(f.path());
        std::sort(inputs.begin(), inputs.end());
        for (const fs::path& input : inputs) {
            SCOPED_TRACE(input.string());
            std::ifstream in(input, std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            it->second(bytes.data(), bytes.size());
        }
    }
}

}  // namespace
