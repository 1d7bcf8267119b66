#include "engine/net/Http.h"

#include "engine/core/Log.h"
#include "LocalHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

// Static, so this copy cannot clash with one elsewhere in the engine.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace {

using engine::LogCapture;
using engine::LogLevel;
namespace Http = engine::Http;
using Answer = test::LocalHttpServer::Answer;

// The text limit the client is expected to apply, 262144 bytes. The same number appears as plain
// text in the expected log lines below, so both must change together.
constexpr std::size_t kTextCap = 256 * 1024;

// A 3x2 picture with distinct pixels, so a mixed-up row or channel shows.
std::vector<std::uint8_t> TestPixels() {
    std::vector<std::uint8_t> px;
    // Pixel 5 is (200, 105, 35, 255): no value wraps within six pixels, and red, green and blue
    // each change from pixel to pixel.
    for (int i = 0; i < 6; ++i)
        px.insert(px.end(), {std::uint8_t(40 * i), std::uint8_t(255 - 30 * i), std::uint8_t(7 * i), 255});
    return px;
}

// The encoder may deliver its output in several pieces, so each call adds to the string passed as
// ctx instead of replacing it.
void Append(void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); }

std::string Png(const std::vector<std::uint8_t>& rgba, int w, int h) {
    std::string out;
    // The last argument is the row stride in bytes. With four channels and no padding that is w *
    // 4, so rgba must hold w * h * 4 bytes.
    stbi_write_png_to_func(Append, &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

std::string Jpeg(int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    // The cast wraps modulo 256, so byte 7 is 259 - 256 = 3. This gives the encoder a varied
    // picture instead of one flat colour.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 37);
    std::string out;
    stbi_write_jpg_to_func(Append, &out, w, h, 3, rgb.data(), 90);
    return out;
}

class HttpFetch : public ::testing::Test {
protected:
    test::LocalHttpServer server;

    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
        // a server that could not bind its port.
        ASSERT_TRUE(server.running());
        Http::Options o;
        o.connectTimeoutSeconds = 2.0;
        // Kept below the 10 seconds of PollUntil, so a slow request ends with the client's own
        // timeout before the test stops waiting.
        o.totalTimeoutSeconds = 5.0;
        Http::SetOptions(o);
    }
    void TearDown() override {
        // Runs while the server member still exists, and drops requests whose callbacks refer to
        // locals of the finished test.
        Http::Shutdown();
        Http::SetOptions(Http::Options{});
    }

    // Runs the frame loop until the answer comes; fails the test after a generous limit.
    Http::Response Fetch(const std::string& url, Http::Kind kind) {
        std::optional<Http::Response> got;
        Http::Get(url, kind, [&](const Http::Response& r) { got = r; });
        PollUntil([&] { return got.has_value(); });
        EXPECT_TRUE(got.has_value()) << "no answer for " << url;
        // The check above does not end the test, so a missing answer becomes a default Response
        // and the caller's own checks still run.
        return got.value_or(Http::Response{});
    }

    template <class F>
    static void PollUntil(F done, double seconds = 10.0) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested before the first Poll, so a condition that already holds returns
        // without polling. The deadline uses the steady clock, which changes to the system time do
        // not move.
        while (!done() && std::chrono::steady_clock::now() < until) {
            Http::Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(HttpFetch, TextArrivesDirectlyAndThroughRedirects) {
    // Mixes both separators, a CR LF and a last line without a line end, so any trimming or
    // newline conversion would show in the comparison.
    const std::string list = "a.png;p.q.one\r\nb.png,p.q.two,123";
    server.Route("/list.txt", Answer{200, list});
    server.Route("/moved", Answer{302, "", {"Location: /list.txt"}});
    // Two hops: this one gives an absolute address, and the /moved it leads to gives a relative
    // one, so both forms of Location are followed.
    server.Route("/moved-twice", Answer{301, "", {"Location: " + server.Url("/moved")}});
    server.Route("/full", Answer{200, std::string(kTextCap, 'x')});  // exactly at the cap
    // Sent without a Content-Length, so the client has to take the closing of the connection as
    // the end of the body.
    server.Route("/streamed", Answer{200, list, {}, false});

    struct Case {
        const char* path;
        std::string body;
    };
    const Case cases[] = {{"/list.txt", list},
                          {"/moved", list},
                          {"/moved-twice", list},
                          {"/full", std::string(kTextCap, 'x')},
                          {"/streamed", list}};
    for (const Case& c : cases) {
        LogCapture log;
        Http::Response r = Fetch(server.Url(c.path), Http::Kind::Text);
        EXPECT_TRUE(r.ok) << c.path;
        EXPECT_EQ(r.text, c.body) << c.path;
        EXPECT_TRUE(log.Texts(LogLevel::Warning).empty()) << c.path;
    }
}

TEST_F(HttpFetch, PicturesAreDecodedToRgba) {
    const auto pixels = TestPixels();
    server.Route("/banner.png", Answer{200, Png(pixels, 3, 2), {"Content-Type: image/png"}});
    server.Route("/banner.jpg", Answer{200, Jpeg(40, 24), {"Content-Type: image/jpeg"}});

    Http::Response png = Fetch(server.Url("/banner.png"), Http::Kind::Image);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.image.width, 3);
    EXPECT_EQ(png.image.height, 2);
    // PNG is lossless, so the decoded bytes must equal the source exactly, rows and channels in
    // the same order.
    EXPECT_EQ(png.image.rgba, pixels);
    EXPECT_TRUE(png.text.empty());

    // JPEG is lossy: its size and opaque alpha are what can be checked.
    Http::Response jpg = Fetch(server.Url("/banner.jpg"), Http::Kind::Image);
    ASSERT_TRUE(jpg.ok);
    EXPECT_EQ(jpg.image.width, 40);
    EXPECT_EQ(jpg.image.height, 24);
    // The JPEG was written with three channels, yet four per pixel are expected: 40 * 24 * 4 =
    // 3840 bytes. The check is fatal because the next line indexes the buffer.
    ASSERT_EQ(jpg.image.rgba.size(), 40u * 24u * 4u);
    EXPECT_EQ(jpg.image.rgba[3], 255);
}

// A use says how large its pictures can be; a larger one is refused from its header.
TEST(PictureBoundsOfAUse, AreCheckedBeforeDecoding) {
    struct Case {
        const char* name;
        std::string bytes;
        engine::PictureBounds bounds;
        std::string why;  // empty: decoded
    };
    const std::string png = Png(std::vector<std::uint8_t>(64 * 16 * 4, 200), 64, 16);
    const std::string jpg = Jpeg(64, 16);
    const Case cases[] = {
        {"png at the bounds", png, {64, 16}, ""},
        {"png too wide",
         png,
         {63, 16},
         "picture of 64x16 pixels is larger than 63x16, the most its use needs; not decoded"},
        {"png too tall",
         png,
         {64, 15},
         "picture of 64x16 pixels is larger than 64x15, the most its use needs; not decoded"},
        {"jpeg at the bounds", jpg, {64, 16}, ""},
        {"jpeg too wide",
         jpg,
         {32, 16},
         "picture of 64x16 pixels is larger than 32x16, the most its use needs; not decoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const engine::Picture p = engine::DecodeImage(c.bytes, &why, c.bounds);
        EXPECT_EQ(p.empty(), !c.why.empty());
        EXPECT_EQ(why, c.why);
    }
}

TEST_F(HttpFetch, EveryFailureGivesAnEmptyAnswerAndOneLogLine) {
    const std::string png = Png(TestPixels(), 3, 2);
    server.Route("/broken", Answer{500, "oops"});
    server.Route("/stall", Answer{200, "", {}, true, true});
    server.Route("/big", Answer{200, std::string(kTextCap + 1, 'x')});
    // One byte over the limit with no length announced, so the excess can only be noticed while
    // the body is being received.
    server.Route("/big-streamed", Answer{200, std::string(kTextCap + 1, 'x'), {}, false});
    // Announces more than the cap but sends little: only the header can be the reason.
    server.Route("/claims-big", Answer{200, "tiny", {"Content-Length: 10485760"}, false});
    server.Route("/to-file", Answer{302, "", {"Location: file:///etc/passwd"}});
    server.Route("/to-ftp", Answer{302, "", {"Location: ftp://127.0.0.1:" + std::to_string(server.port()) + "/x"}});
    server.Route("/loop", Answer{302, "", {"Location: /loop"}});
    server.Route("/words", Answer{200, "this is not a picture"});
    // The cut leaves the start of the file intact, so it still looks like a PNG and fails only
    // once the decoder runs out of data.
    server.Route("/half.png", Answer{200, png.substr(0, png.size() / 2)});

    struct Case {
        const char* path;
        Http::Kind kind;
        const char* reason;  // a fragment of the log line
    };
    const Case cases[] = {
        {"/missing?token=s3cret", Http::Kind::Text, "HTTP status 404"},
        {"/broken", Http::Kind::Text, "HTTP status 500"},
        {"/stall", Http::Kind::Text, "timed out"},
        {"/big", Http::Kind::Text, "larger than 262144 bytes"},
        {"/big-streamed", Http::Kind::Text, "larger than 262144 bytes"},
        {"/claims-big", Http::Kind::Text, "larger than 262144 bytes"},
        {"/to-file", Http::Kind::Text, "redirect refused"},
        {"/to-ftp", Http::Kind::Text, "redirect refused"},
        {"/loop", Http::Kind::Text, "redirects"},
        {"/words", Http::Kind::Image, "not a picture"},
        {"/half.png", Http::Kind::Image, "not a picture"},
    };
    Http::Options quick = Http::GetOptions();
    // The /stall case lasts until this limit, so 0.3 seconds keeps the test short. The limit
    // covers the other cases too, and TearDown puts the defaults back.
    quick.totalTimeoutSeconds = 0.3;
    Http::SetOptions(quick);

    for (const Case& c : cases) {
        LogCapture log;
        Http::Response r = Fetch(server.Url(c.path), c.kind);
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_TRUE(r.text.empty()) << c.path;
        EXPECT_TRUE(r.image.empty()) << c.path;
        auto lines = log.Texts(LogLevel::Warning);
        // Fatal, because the checks below read lines[0]. It also rejects a failure that is logged
        // twice.
        ASSERT_EQ(lines.size(), 1u) << c.path;
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        // The address is named, but never its query.
        std::string bare(c.path);
        // "/missing?token=s3cret" becomes "/missing". Without a question mark find returns npos,
        // and substr then keeps the whole path.
        bare = bare.substr(0, bare.find('?'));
        EXPECT_NE(lines[0].find(server.Url(bare)), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find("s3cret"), std::string::npos) << lines[0];
    }
}

TEST_F(HttpFetch, RefusedAddressesNeverReachTheNetwork) {
    const std::string port = std::to_string(server.port());
    const std::string cases[] = {
        "file:///etc/passwd",
        "ftp://127.0.0.1:" + port + "/list.txt",
        "gopher://127.0.0.1:" + port + "/",
        "javascript:alert(1)",
        "",
        "http://",
        "127.0.0.1:" + port + "/list.txt",
        "http://127.0.0.1:" + port + "/a\nGET /b",
        "http://127.0.0.1:" + port + "/a b",
    };
    for (const std::string& url : cases) {
        LogCapture log;
        bool called = false;
        Http::Response got;
        // Starts as true, so the later check for false passes only if the callback really stored a
        // failed response.
        got.ok = true;
        Http::Get(url, Http::Kind::Text, [&](const Http::Response& r) {
            called = true;
            got = r;
        });
        // Even an address refused on the spot must not call back from within Get; the answer waits
        // for the Poll below. Callers can thus finish their own work after Get before the callback
        // runs.
        EXPECT_FALSE(called) << "callback ran inside Get for " << url;
        Http::Poll();
        EXPECT_TRUE(called) << url;
        EXPECT_FALSE(got.ok) << url;
        EXPECT_EQ(log.Count("refused"), 1) << url;
    }
    // Several of the addresses carry this server's own port, so a connection made for them would
    // be counted here.
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(HttpFetch, CallbacksRunInsidePollOnTheCallingThreadAndMayChainRequests) {
    // The body is itself the path of the picture, so the second request cannot be formed before
    // the first answer has arrived.
    server.Route("/list.txt", Answer{200, "/banner.png"});
    server.Route("/banner.png", Answer{200, Png(TestPixels(), 3, 2)});
    const auto self = std::this_thread::get_id();
    bool inPoll = false;
    std::vector<std::string> events;

    // The cross-promotion flow: the list's answer starts the picture's download.
    Http::Get(server.Url("/list.txt"), Http::Kind::Text, [&](const Http::Response& list) {
        EXPECT_TRUE(inPoll);
        EXPECT_EQ(std::this_thread::get_id(), self);
        events.push_back("list " + list.text);
        // Get must accept a new request while Poll is delivering an answer. This callback runs
        // after the outer one has returned, so it uses the test's locals and not list.
        Http::Get(server.Url(list.text), Http::Kind::Image, [&](const Http::Response& pic) {
            EXPECT_TRUE(inPoll);
            EXPECT_EQ(std::this_thread::get_id(), self);
            events.push_back("picture " + std::to_string(pic.image.width) + "x" + std::to_string(pic.image.height));
        });
    });
    PollUntil([&] {
        inPoll = true;
        Http::Poll();
        inPoll = false;
        return events.size() == 2;
    });

    EXPECT_EQ(events, (std::vector<std::string>{"list /banner.png", "picture 3x2"}));
    EXPECT_EQ(Http::Pending(), 0u);
}

TEST_F(HttpFetch, CancelledAndShutDownRequestsNeverCallBack) {
    server.Route("/stall", Answer{200, "", {}, true, true});
    server.Route("/list.txt", Answer{200, "x"});
    int calls = 0;
    Http::RequestId stalled =
        Http::Get(server.Url("/stall"), Http::Kind::Text, [&](const Http::Response&) { ++calls; });
    // A refused address still gets an id of its own and counts as pending until Poll delivers its
    // failure, which is why it can be cancelled below.
    Http::RequestId refused = Http::Get("ftp://x/", Http::Kind::Text, [&](const Http::Response&) { ++calls; });
    EXPECT_NE(stalled, refused);

    EXPECT_TRUE(Http::Cancel(stalled));
    EXPECT_TRUE(Http::Cancel(refused));
    // The first Cancel already removed the request, so a second one with the same id finds nothing
    // and returns false.
    EXPECT_FALSE(Http::Cancel(stalled));
    for (int i = 0; i < 50; ++i) Http::Poll();
    EXPECT_EQ(calls, 0);

    Http::Get(server.Url("/stall"), Http::Kind::Text, [&](const Http::Response&) { ++calls; });
    Http::Get(server.Url("/list.txt"), Http::Kind::Text, [&](const Http::Response&) { ++calls; });
    Http::Poll();
    // Drops both the request that would stall and the one that has an answer, without running
    // either callback; later polls must not bring them back.
    Http::Shutdown();
    EXPECT_EQ(Http::Pending(), 0u);
    for (int i = 0; i < 50; ++i) Http::Poll();
    EXPECT_EQ(calls, 0);

    // The machinery starts again after a shutdown.
    EXPECT_TRUE(Fetch(server.Url("/list.txt"), Http::Kind::Text).ok);
}

}  // namespace
