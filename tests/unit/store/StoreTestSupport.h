// Helpers for the store tests: a private save folder per test, file bytes, and child processes.
#pragma once

#include "engine/store/PlayerPrefs.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace store_test {
namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

inline unsigned Mode(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0xFFFF;
    return st.st_mode & 07777;
}

// Files in dir whose names contain the fragment.
inline std::vector<fs::path> FilesWith(const fs::path& dir, const std::string& fragment) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(fragment) != std::string::npos) out.push_back(e.path());
    return out;
}

// Writes a store holding these values and closes it, as a finished game session would.
inline void MakeStore(const fs::path& saveDir, const std::vector<std::pair<std::string, int>>& values) {
    engine::PlayerPrefs::ResetForTests();
    ASSERT_TRUE(engine::PlayerPrefs::Open(saveDir));
    for (const auto& [k, v] : values) engine::PlayerPrefs::SetInt(k, v);
    engine::PlayerPrefs::Close();
    engine::PlayerPrefs::ResetForTests();
}

// Every test gets its own folder, since ctest runs the tests of all modules side by side.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::PlayerPrefs::ResetForTests();
        std::string pattern = (fs::path(::testing::TempDir()) / "brumblet-store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }

    void TearDown() override {
        engine::PlayerPrefs::ResetForTests();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Lets the user RunInChild(asOtherUser) runs as reach this test's folder; false when a folder
    // above it (such as a private TEST_TMPDIR) keeps that user out.
    bool OpenToOtherUser() {
        if (::chmod(root_.c_str(), 0755) != 0) return false;
        if (::geteuid() != 0) return true;
        for (fs::path p = root_.parent_path(); !p.empty() && p != p.parent_path(); p = p.parent_path())
            if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none) return false;
        return true;
    }

    fs::path SaveDir() const { return root_ / "save"; }
    fs::path StoreFile() const { return SaveDir() / "progress.db"; }

    // What the next run of the game sees: everything in memory gone, the file opened again.
    void Reopen() {
        engine::PlayerPrefs::ResetForTests();
        ASSERT_TRUE(engine::PlayerPrefs::Open(SaveDir()));
    }

    void MakeStore(const std::vector<std::pair<std::string, int>>& values) { store_test::MakeStore(SaveDir(), values); }

    fs::path root_;
};

// Runs body in a forked child (see testing_support::RunInChild); an open SQLite connection must
// not cross the fork, so the store is closed first.
inline std::string RunInChild(const std::function<std::string()>& body, bool asOtherUser = false) {
    engine::PlayerPrefs::ResetForTests();
    return testing_support::RunInChild(body, asOtherUser);
}

// Hands a folder to the user RunInChild(asOtherUser) runs as.
inline void GiveToOtherUser(const fs::path& path) {
    if (::geteuid() == 0 && ::chown(path.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown " << path;
}

}  // namespace store_test
