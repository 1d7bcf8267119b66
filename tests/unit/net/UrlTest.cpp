#include "engine/net/Url.h"

#include "engine/net/NetSettings.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace Application = engine::Application;
namespace fs = std::filesystem;
using engine::LogCapture;
using engine::LogLevel;

engine::BuildSettings StoreSettings(const char* scheme = "market",
                                    const char* web = "https://play.google.com/store/apps/") {
    engine::BuildSettings s;
    s.Edit<engine::AppSettings>().identifier = "com.tumblewick.brumblet";
    s.Edit<engine::StoreSettings>().scheme = scheme;
    s.Edit<engine::StoreSettings>().webBase = web;
    return s;
}

// Stands in for xdg-open: writes how many arguments it got, then each on its own line.
class OpenURL : public ::testing::Test {
protected:
    fs::path dir;
    fs::path opener;
    fs::path record;

    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "brumblet-open-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        opener = dir / "record-opener";
        record = dir / "calls.txt";
        std::ofstream(opener) << "#!/bin/sh\n"
                              << "printf 'argc=%s\\n' \"$#\" >> '" << record.string() << "'\n"
                              << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string() << "'; done\n"
                              << "printf 'end\\n' >> '" << record.string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        Application::Configure(StoreSettings());
        Application::SetOpener(opener.string());
    }
    void TearDown() override {
        WaitForOpeners();
        Application::SetOpener("");
        Application::Configure(engine::BuildSettings{});
        fs::remove_all(dir);
    }

    std::string Record() const {
        std::ifstream in(record);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The opener runs on its own; its record is whole once it has ended.
    std::string WaitForRecords() {
        Application::WaitForOpeners();
        return Record();
    }

    void WaitForOpeners() {
        for (int i = 0; i < 50; ++i) {
            Application::PollOpeners();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(OpenURL, AddressArrivesAsOneUnchangedArgumentAndStoreLinksOpenTheirWebPage) {
    struct Case {
        const char* url;
        const char* argument;
    };
    const Case cases[] = {
        {"https://x.test/a?b=1;rm -rf /&c=$(id)", "https://x.test/a?b=1;rm -rf /&c=$(id)"},
        {"http://x.test/`touch pwned`|cat 'q' \"d\" > out; echo $HOME *",
         "http://x.test/`touch pwned`|cat 'q' \"d\" > out; echo $HOME *"},
        {"HTTPS://X.test/Case?x=%20&y=\xd0\xaf", "HTTPS://X.test/Case?x=%20&y=\xd0\xaf"},
        {"market://details?id=com.tumblewick.brumblet",
         "https://play.google.com/store/apps/details?id=com.tumblewick.brumblet"},
        {"market://search?q=pub:Tumblewick", "https://play.google.com/store/apps/search?q=pub:Tumblewick"},
    };
    for (const Case& c : cases) {
        fs::remove(record);
        LogCapture log;
        ASSERT_TRUE(Application::OpenURL(c.url)) << c.url;
        EXPECT_EQ(WaitForRecords(), std::string("argc=1\n") + c.argument + "\nend\n") << c.url;
        EXPECT_TRUE(log.Texts(LogLevel::Warning).empty()) << c.url;
    }
}

TEST_F(OpenURL, RefusedAddressesAreLoggedOnceAndNeverStarted) {
    const char* cases[] = {
        "javascript:alert(1)",
        "file:///etc/passwd",
        "ftp://x.test/file",
        "data:text/html,<script>alert(1)</script>",
        "",
        "--help",
        "http:///no-host",
        "https://x.test/a\nb",
        "https://x.test/\x1b[31mred",
        "market:details?id=x",
        "market://",
        "intent://details?id=x#Intent;scheme=market;end",
    };
    const std::string overlong = "https://x.test/" + std::string(200000, 'u');
    std::vector<std::string> urls(std::begin(cases), std::end(cases));
    urls.push_back(overlong);
    for (const std::string& url : urls) {
        LogCapture log;
        EXPECT_FALSE(Application::OpenURL(url)) << url;
        auto lines = log.Texts(LogLevel::Warning);
        ASSERT_EQ(lines.size(), 1u) << url;
        EXPECT_NE(lines[0].find("open: refused"), std::string::npos) << lines[0];
        EXPECT_LT(lines[0].size(), 500u);
        // Control characters are shown escaped, never raw.
        EXPECT_EQ(lines[0].find_first_of("\x1b\n"), std::string::npos) << lines[0];
    }
    // Nothing was started for any of them: the first record is the one allowed address.
    ASSERT_TRUE(Application::OpenURL("https://x.test/ok"));
    EXPECT_EQ(WaitForRecords(), "argc=1\nhttps://x.test/ok\nend\n");
}

TEST_F(OpenURL, StoreSchemeAndItsPageComeFromTheSettings) {
    Application::Configure(StoreSettings("amzn", "https://www.amazon.com/gp/mas/dl/android/"));
    EXPECT_EQ(Application::identifier(), "com.tumblewick.brumblet");
    EXPECT_EQ(Application::ResolveURL("amzn://apps/android?p=com.tumblewick.brumblet"),
              "https://www.amazon.com/gp/mas/dl/android/apps/android?p=com.tumblewick.brumblet");
    std::string why;
    EXPECT_EQ(Application::ResolveURL("market://details?id=x", &why), "");
    EXPECT_EQ(why, "scheme \"market\" is not allowed");

    // A page without its final "/" would let the link pick the host; the scheme stays closed.
    engine::LogCapture log;
    Application::Configure(StoreSettings("market", "https://play.google.com"));
    EXPECT_EQ(Application::ResolveURL("market://@evil.test/x"), "");
    EXPECT_EQ(log.Count("store links stay closed"), 1);

    // Without settings no store link opens, but web addresses still do.
    Application::Configure(engine::BuildSettings{});
    EXPECT_EQ(Application::ResolveURL("amzn://apps/android?p=x"), "");
    EXPECT_EQ(Application::ResolveURL("https://x.test/"), "https://x.test/");
}

TEST_F(OpenURL, OpenerComesFromTheEnvironmentUnlessSetAndAMissingOneIsReported) {
    Application::SetOpener("");
    Application::SetOpenerVariable("TEST_OPENER");
    ::setenv("TEST_OPENER", opener.c_str(), 1);
    EXPECT_TRUE(Application::OpenURL("https://x.test/env"));
    EXPECT_EQ(WaitForRecords(), "argc=1\nhttps://x.test/env\nend\n");
    ::unsetenv("TEST_OPENER");
    Application::SetOpenerVariable("");

    Application::SetOpener((dir / "no-such-opener").string());
    LogCapture log;
    EXPECT_FALSE(Application::OpenURL("https://x.test/"));
    EXPECT_EQ(log.Count("cannot start opener"), 1);
}

TEST_F(OpenURL, NeverWaitsForTheOpenerToFinish) {
    fs::path slow = dir / "slow-opener";
    std::ofstream(slow) << "#!/bin/sh\nexec sleep 2\n";
    fs::permissions(slow, fs::perms::owner_all);
    Application::SetOpener(slow.string());

    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Application::OpenURL("https://x.test/slow"));
    Application::PollOpeners();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(UrlForLog, DropsQueryFragmentAndCredentials) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"https://user:pa55@x.test:8080/p/list.txt?token=abc#top", "https://x.test:8080/p/list.txt"},
        {"http://x.test?k=v", "http://x.test"},
        {"market://details?id=com.x", "market://details"},
        {"http://x.test/a\x01"
         "b",
         "http://x.test/a\\x01b"},
        {"not a url?secret", "not a url"},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::UrlForLog(c.url), c.shown) << c.url;
}

}  // namespace
