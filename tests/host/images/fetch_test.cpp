/*
 * Exercises fetching an image from a web or data: address and storing it, against a local HTTP
 * server whose handler decides each reply. fetch_image answers the bytes or a message from
 * messages. download_and_store_image adds the store, and download_image answers the stored result
 * as JSON. The tests pin the byte limit, which is inclusive, capped at 20 MiB and counted after
 * gzip decoding. They also cover status and redirect rules, the time-out, address and data:
 * parsing, strict base64, proxy choice from the environment, and one shared file for concurrent
 * downloads of one image.
 */
#include "images/fetch.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "documents/revision.hpp"
#include "images/base64.hpp"
#include "images/commands.hpp"
#include "images/download.hpp"
#include "images/image_samples.hpp"
#include "images/local_http_server.hpp"
#include "images/messages.hpp"
#include "images/proxy_settings.hpp"
#include "support/temp_dir.hpp"

// Replies name only the fields that matter to each case.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace penvale::images {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::HttpRequest;
using testing::LocalHttpServer;
using testing::png_bytes;
using testing::TempDir;

// Compresses into a gzip stream with a single call: deflateBound sizes the buffer so Z_FINISH
// completes at once, and total_out trims it to what was written.
std::string gzip(const std::string& bytes) {
  z_stream stream{};
  // 15 + 16: a gzip wrapper around the deflate stream.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Every test reaches the local server directly, whatever the machine's environment says.
class Downloads : public ::testing::Test {
 protected:
  // Runs before each fixture test, so a variable one test sets, as the proxy test does, does not
  // reach the next.
  void SetUp() override {
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY",
                             "http_proxy", "NO_PROXY", "no_proxy"})
      ::unsetenv(name);
  }
};

// Serves `body` at every path, or what `reply` says.
LocalHttpServer serving(std::string body) {
  // The body is captured by value, so the handler keeps serving it after the caller's string is
  // gone.
  return LocalHttpServer([body](const HttpRequest&) { return HttpReply{.body = body}; });
}

TEST_F(Downloads, TheLimitIsInclusiveAndCountsTheBody) {
  const std::string exact = png_bytes(1000);
  LocalHttpServer server([&](const HttpRequest& request) {
    // Exactly 1000 bytes at a limit of 1000 pass; any other path serves 1001 bytes and is refused.
    return HttpReply{.body = request.target == "/exact" ? exact : png_bytes(1001)};
  });
  auto fetched = fetch_image(server.url("/exact"), 1000);
  ASSERT_TRUE(fetched) << fetched.message();
  EXPECT_EQ(*fetched, exact);

  auto over = fetch_image(server.url("/over"), 1000);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.message(), messages::kOverFetchLimit);
}

TEST_F(Downloads, MaxBytesIsCappedAtTwentyMebibytesAndZeroRefusesEveryByte) {
  TempDir dir;
  Runtime runtime;
  *runtime.image_dir.lock() = dir.path();
  // 20,971,520 bytes is the cap: even a UINT64_MAX limit stores this body and refuses one byte
  // more.
  const std::string largest = png_bytes(20'971'520);
  LocalHttpServer server([&](const HttpRequest& request) {
    if (request.target == "/largest") return HttpReply{.body = largest};
    if (request.target == "/empty") return HttpReply{};
    if (request.target == "/one") return HttpReply{.body = "B"};
    return HttpReply{.body = largest + "x"};
  });
  auto stored = download_and_store_image(runtime, server.url("/largest"), UINT64_MAX);
  ASSERT_TRUE(stored) << stored.message();
  EXPECT_EQ(stored->bytes, 20'971'520u);

  struct Case {
    const char* target;
    std::uint64_t max_bytes;
    const char* message;
  };
  // A limit of zero refuses a one-byte body as over the limit. An empty body passes the fetch at
  // any limit, and the store then refuses it as empty.
  const Case cases[] = {
      {"/larger", UINT64_MAX, messages::kOverFetchLimit},
      {"/one", 0, messages::kOverFetchLimit},
      {"/empty", 0, messages::kEmptyOrTooLarge},
      {"/empty", 100, messages::kEmptyOrTooLarge},
  };
  for (const Case& c : cases) {
    auto refused = download_and_store_image(runtime, server.url(c.target), c.max_bytes);
    ASSERT_FALSE(refused) << c.target;
    EXPECT_EQ(refused.message(), c.message) << c.target << " " << c.max_bytes;
  }
}

TEST_F(Downloads, ErrorStatusesFailTheRequestWhateverTheirBody) {
  LocalHttpServer server([](const HttpRequest& request) {
    // The status is the number after the leading slash, so /404 answers 404. The 5000-byte body
    // exceeds the limit of 100, yet the message is the download failure, so an error status is
    // reported rather than the size.
    return HttpReply{.status = std::atoi(request.target.c_str() + 1), .body = png_bytes(5000)};
  });
  for (const int status : {400, 403, 404, 500, 503, 599}) {
    auto fetched = fetch_image(server.url("/" + std::to_string(status)), 100);
    ASSERT_FALSE(fetched) << status;
    EXPECT_EQ(fetched.message(), messages::kDownloadFailed) << status;
  }
  // 203 counts as success, and its body fits the larger limit.
  auto fine = fetch_image(server.url("/203"), 10'000);
  EXPECT_TRUE(fine) << fine.message();
}

TEST_F(Downloads, ThreeRedirectsAreFollowedAndAFourthFails) {
  const std::string image = png_bytes(64);
  LocalHttpServer server([&](const HttpRequest& request) {
    // "/hops/N" redirects N more times before the image.
    const int left = std::atoi(request.target.c_str() + 6);
    if (left == 0) return HttpReply{.body = image};
    return HttpReply{.status = 302,
                     .headers = {{"Location", "/hops/" + std::to_string(left - 1)}},
                     .body = "moved"};
  });
  auto three = fetch_image(server.url("/hops/3"), 1000);
  ASSERT_TRUE(three) << three.message();
  EXPECT_EQ(*three, image);

  auto four = fetch_image(server.url("/hops/4"), 1000);
  ASSERT_FALSE(four);
  EXPECT_EQ(four.message(), messages::kDownloadFailed);
}

TEST_F(Downloads, RedirectsLeaveHttpNever) {
  TempDir dir;
  const std::string secret = dir.write("secret.png", png_bytes(20));
  // Each location leaves http for another scheme, one of them a readable local file, and each is
  // refused as a failed download.
  for (const std::string& location : {"file://" + secret, std::string("ftp://127.0.0.1/a.png"),
                                      std::string("gopher://127.0.0.1/a.png")}) {
    LocalHttpServer server([&](const HttpRequest&) {
      return HttpReply{.status = 301, .headers = {{"Location", location}}};
    });
    auto fetched = fetch_image(server.url("/a.png"), 1000);
    ASSERT_FALSE(fetched) << location;
    EXPECT_EQ(fetched.message(), messages::kDownloadFailed) << location;
  }
}

TEST_F(Downloads, GzipBodiesAreDecodedAndTheDecodedSizeCounts) {
  const std::string image = png_bytes(50'000);
  const std::string packed = gzip(image);
  // The packed size stays under 10,000 bytes, so the refusal at 49,999 below can only come from
  // counting decoded bytes.
  ASSERT_LT(packed.size(), 10'000u);
  LocalHttpServer server([&](const HttpRequest& request) {
    if (request.target == "/broken")
      return HttpReply{.headers = {{"Content-Encoding", "gzip"}},
                       .body = packed.substr(0, 10) + std::string(200, 'x')};
    return HttpReply{.headers = {{"Content-Encoding", "gzip"}}, .body = packed};
  });
  auto fetched = fetch_image(server.url("/image"), 50'000);
  ASSERT_TRUE(fetched) << fetched.message();
  EXPECT_EQ(*fetched, image);

  auto over = fetch_image(server.url("/image"), 49'999);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.message(), messages::kOverFetchLimit);

  auto broken = fetch_image(server.url("/broken"), 50'000);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.message(), messages::kDownloadIncomplete);
  // Header names are looked up in lower case; the request must have said which encodings it
  // accepts.
  EXPECT_EQ(server.requests().front().headers.count("accept-encoding"), 1u);
}

TEST_F(Downloads, ATruncatedBodyIsIncomplete) {
  LocalHttpServer server(
      [](const HttpRequest&) { return HttpReply{.body = png_bytes(500), .content_length = 1000}; });
  auto fetched = fetch_image(server.url("/a.png"), 5000);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.message(), messages::kDownloadIncomplete);
}

TEST_F(Downloads, TheTimeOutCoversTheWholeExchange) {
  LocalHttpServer server([](const HttpRequest& request) {
    if (request.target == "/slow-headers")
      return HttpReply{.body = png_bytes(10), .delay_before_headers = 5s};
    return HttpReply{.body = png_bytes(10), .delay_before_body = 5s};
  });
  // Each server delay is 5 s and the time-out 300 ms; the final check under 4 s shows both
  // exchanges were cut short. A stall before headers reports a failure, and a stall during the
  // body reports an incomplete download.
  const FetchSettings impatient{.timeout = 300ms};
  const auto started = std::chrono::steady_clock::now();
  auto no_answer = fetch_image(server.url("/slow-headers"), 100, impatient);
  ASSERT_FALSE(no_answer);
  EXPECT_EQ(no_answer.message(), messages::kDownloadFailed);

  auto no_body = fetch_image(server.url("/slow-body"), 100, impatient);
  ASSERT_FALSE(no_body);
  EXPECT_EQ(no_body.message(), messages::kDownloadIncomplete);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
}

TEST_F(Downloads, TheRequestIsOneHttp11GetWithTheProgramsUserAgent) {
  LocalHttpServer server = serving(png_bytes(10));
  // The existing %20 is sent unchanged, the raw non-ASCII character is percent-encoded as its
  // UTF-8 bytes, and the query is kept.
  auto fetched = fetch_image(server.url("/a%20b/图.png?x=1"), 100);
  ASSERT_TRUE(fetched) << fetched.message();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].version, "HTTP/1.1");
  EXPECT_EQ(requests[0].headers.at("user-agent"), "Penvale/0.2.0");
  EXPECT_EQ(requests[0].target, "/a%20b/%E5%9B%BE.png?x=1");
}

TEST_F(Downloads, AddressRules) {
  LocalHttpServer server = serving(png_bytes(10));
  // Pads the path with 'a' so the whole address is exactly kMaxWebAddressBytes, which the
  // assertion shows is 8192.
  const std::string at_limit =
      server.url("/" + std::string(kMaxWebAddressBytes - server.url("/").size(), 'a'));
  ASSERT_EQ(at_limit.size(), 8192u);
  auto fetched = fetch_image(at_limit, 100);
  EXPECT_TRUE(fetched) << fetched.message();

  struct Case {
    std::string url;
    const char* message;
  };
  // These are refused before any request: anything past 8192 bytes, an upper-case scheme, ftp and
  // file, an upper-case data: type, the empty address and an embedded NUL. An address that passes
  // these checks but has no host, a closed port or an unresolvable name fails as a download
  // instead.
  const Case cases[] = {
      {at_limit + "a", messages::kUnsupportedAddress},
      {"https://" + std::string(8185, 'a'), messages::kUnsupportedAddress},
      {"HTTP://127.0.0.1/a.png", messages::kUnsupportedAddress},
      {"ftp://127.0.0.1/a.png", messages::kUnsupportedAddress},
      {"file:///etc/hostname", messages::kUnsupportedAddress},
      {"data:IMAGE/png;base64,Qk0=", messages::kUnsupportedAddress},
      {"", messages::kUnsupportedAddress},
      // The C library would end the address at the NUL and fetch the served image.
      {server.url("/a.png") + std::string(1, '\0') + "/b.png", messages::kUnsupportedAddress},
      {"http://", messages::kDownloadFailed},
      {"http://127.0.0.1:1/a.png", messages::kDownloadFailed},
      {"http://no-such-host.invalid/a.png", messages::kDownloadFailed},
  };
  for (const Case& c : cases) {
    auto refused = fetch_image(c.url, 100);
    ASSERT_FALSE(refused) << c.url.substr(0, 60);
    EXPECT_EQ(refused.message(), c.message) << c.url.substr(0, 60);
  }
}

TEST_F(Downloads, InlineAddresses) {
  struct Case {
    std::string url;
    std::uint64_t limit;
    std::optional<std::string> bytes;  // nothing: refused with `message`
    const char* message;
  };
  // The cases below show that payloads of up to 29,360,128 characters get decoded. This string is
  // one character longer, so it is refused by its size before any decoding.
  const std::string payload_bound(29'360'129, 'A');
  // Qk0= decodes to the two bytes BM. Parameters may sit between the type and ;base64, but the
  // marker must be lower case. The payload must be strict base64, with no newline, missing padding
  // or percent-escape.
  const Case cases[] = {
      {"data:image/png;base64,Qk0=", 2, "BM", nullptr},
      {"data:image/whatever;charset=x;base64,Qk0=", 2, "BM", nullptr},
      {"data:image/png;base64,", 0, "", nullptr},
      {"data:image/png;base64,Qk0=", 1, std::nullopt, messages::kOverFetchLimit},
      {"data:image/png;base64", 100, std::nullopt, messages::kInlineWithoutComma},
      {"data:image/png,Qk0=", 100, std::nullopt, messages::kInlineBadHeaderOrSize},
      {"data:image/png;BASE64,Qk0=", 100, std::nullopt, messages::kInlineBadHeaderOrSize},
      {"data:image/png;base64,Qk0=\n", 100, std::nullopt, messages::kInlineUndecodable},
      {"data:image/png;base64,Qk0", 100, std::nullopt, messages::kInlineUndecodable},
      {"data:image/png;base64,Qk%3D", 100, std::nullopt, messages::kInlineUndecodable},
      {"data:image/png;base64," + payload_bound, UINT64_MAX, std::nullopt,
       messages::kInlineBadHeaderOrSize},
      // One character below the bound is decoded, then measured.
      {"data:image/png;base64," + payload_bound.substr(2) + "*", 20'971'520, std::nullopt,
       messages::kInlineUndecodable},
      {"data:image/png;base64," + payload_bound.substr(5), 20'971'520, std::nullopt,
       messages::kOverFetchLimit},
  };
  // In the last case, 29,360,124 'A' characters form 7,340,031 full groups and decode to
  // 22,020,093 bytes, which the 20,971,520 limit refuses after decoding.
  for (const Case& c : cases) {
    auto fetched = fetch_image(c.url, c.limit);
    const std::string shown = c.url.substr(0, 60);
    if (c.bytes) {
      ASSERT_TRUE(fetched) << shown << ": " << fetched.message();
      EXPECT_EQ(*fetched, *c.bytes) << shown;
    } else {
      ASSERT_FALSE(fetched) << shown;
      EXPECT_EQ(fetched.message(), c.message) << shown;
    }
  }
}

TEST(StrictBase64, AcceptsOnlyTheStandardForm) {
  // Padding may only close the text, the unused bits before it must be zero, and only the standard
  // alphabet without whitespace is accepted.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"+/+/", "\xfb\xff\xbf"},
      {"QR==", std::nullopt},  // leftover bits
      {"QUJ=", std::nullopt},  // leftover bits
      {"QUI", std::nullopt},
      {"Q===", std::nullopt},
      {"=QQ=", std::nullopt},
      {"QQ==QUJD", std::nullopt},
      {"QQ=A", std::nullopt},
      {"QU I", std::nullopt},
      {"-_-_", std::nullopt},
      {"QUJD\r\n", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(base64_decode_strict(text), expected) << text;

  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // Lengths 250 to 255 cover each remainder modulo 3 twice, so every padding form round-trips over
  // a long run of distinct byte values.
  for (std::size_t length = 0; length < 6; ++length)
    EXPECT_EQ(base64_decode_strict(base64_encode(all.substr(0, length + 250))),
              all.substr(0, length + 250));
}

TEST(ProxySelection, TheFirstUsableVariableWinsAndNoProxyPrefersCapitals) {
  using Environment = std::map<std::string, std::string>;
  struct Case {
    Environment environment;
    std::optional<std::string> proxy;
    std::optional<std::string> no_proxy;
  };
  // Within each pair the capitalised name wins, and ALL_PROXY or all_proxy is taken over an HTTPS
  // value. Empty values, unparsable ones and ones with a non-proxy scheme are skipped, while a
  // bare host:port counts. For NO_PROXY the capitalised value wins even when it is empty.
  const Case cases[] = {
      {{}, std::nullopt, std::nullopt},
      {{{"http_proxy", "http://h:1"}, {"HTTP_PROXY", "http://H:1"}}, "http://H:1", std::nullopt},
      {{{"ALL_PROXY", "socks5h://a:1"}, {"https_proxy", "http://s:1"}},
       "socks5h://a:1",
       std::nullopt},
      {{{"all_proxy", "a:3128"}, {"HTTPS_PROXY", "http://s:1"}}, "a:3128", std::nullopt},
      // Empty or unusable values are passed over.
      {{{"ALL_PROXY", ""},
        {"all_proxy", "ftp://x:1"},
        {"HTTPS_PROXY", "http://"},
        {"https_proxy", "https://s:443"}},
       "https://s:443",
       std::nullopt},
      {{{"HTTPS_PROXY", "::::"}, {"http_proxy", "http://h:1"}}, "http://h:1", std::nullopt},
      {{{"http_proxy", "http://h:1"}, {"NO_PROXY", "a,b"}, {"no_proxy", "c"}}, "http://h:1", "a,b"},
      {{{"no_proxy", "c"}}, std::nullopt, "c"},
      {{{"NO_PROXY", ""}, {"no_proxy", "c"}}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const ProxySettings settings =
        select_proxy([&](const char* name) -> std::optional<std::string> {
          const auto found = c.environment.find(name);
          if (found == c.environment.end()) return std::nullopt;
          return found->second;
        });
    EXPECT_EQ(settings.proxy, c.proxy);
    EXPECT_EQ(settings.no_proxy, c.no_proxy);
  }
}

TEST_F(Downloads, TheSelectedProxyCarriesTheRequestUnlessTheHostIsExempt) {
  LocalHttpServer proxy = serving(png_bytes(10));
  // With an explicit proxy, the proxy receives the request, and its target is the whole absolute
  // address.
  auto fetched = fetch_image("http://image.invalid/a.png", 100,
                             {.proxy = ProxySettings{proxy.origin(), std::nullopt}});
  ASSERT_TRUE(fetched) << fetched.message();
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, "http://image.invalid/a.png");

  // From the environment: the first usable variable, and NO_PROXY sends 127.0.0.1 direct.
  LocalHttpServer origin = serving(png_bytes(12));
  ::setenv("ALL_PROXY", "http://127.0.0.1:1", 1);
  ::setenv("NO_PROXY", "127.0.0.1", 1);
  // Port 1 has no listener, so this success shows NO_PROXY sent the request straight to the
  // origin.
  auto direct = fetch_image(origin.url("/b.png"), 100);
  ASSERT_TRUE(direct) << direct.message();
  EXPECT_EQ(origin.requests().size(), 1u);
  ::unsetenv("NO_PROXY");
  // With the exemption gone, the same address goes to the dead proxy and fails.
  auto through_dead_proxy = fetch_image(origin.url("/b.png"), 100);
  ASSERT_FALSE(through_dead_proxy);
  EXPECT_EQ(through_dead_proxy.message(), messages::kDownloadFailed);
}

TEST_F(Downloads, TwoConcurrentDownloadsOfOneImageWriteOneFile) {
  TempDir dir;
  Runtime runtime;
  *runtime.image_dir.lock() = dir.path();
  LocalHttpServer server([](const HttpRequest&) {
    // The 100 ms pause keeps both downloads in flight at the same time.
    return HttpReply{.body = png_bytes(100'000), .delay_before_body = 100ms};
  });
  auto first = std::async(std::launch::async,
                          [&] { return download_image(runtime, server.url("/a.png"), 200'000); });
  auto second = std::async(std::launch::async,
                           [&] { return download_image(runtime, server.url("/a.png"), 200'000); });
  const CommandResult answers[] = {first.get(), second.get()};
  const std::string path =
      dir.path() + "/" + documents::content_revision(png_bytes(100'000)) + ".png";
  int reused = 0;
  for (const CommandResult& answer : answers) {
    ASSERT_TRUE(answer) << answer.message();
    const bool was_reused = answer->ends_with("true}");
    reused += was_reused ? 1 : 0;
    EXPECT_EQ(*answer, R"({"path":")" + path + R"(","bytes":100000,"reused":)" +
                           (was_reused ? "true}" : "false}"));
  }
  // Exactly one answer reports reuse, and the folder holds a single file named by the content
  // revision.
  EXPECT_EQ(reused, 1);
  EXPECT_EQ(testing::folder_entries(dir.path()).size(), 1u);
}

TEST(DownloadImageCommand, InlineImagesAreStoredAndEmptyOnesRefusedByTheStore) {
  TempDir dir;
  Runtime runtime;
  *runtime.image_dir.lock() = dir.path();
  // Qk0= is two bytes and is stored like any download, while an empty data: payload is fetched but
  // refused by the store.
  auto stored = download_image(runtime, "data:image/bmp;base64,Qk0=", 100);
  ASSERT_TRUE(stored) << stored.message();
  EXPECT_TRUE(stored->starts_with(R"({"path":")" + dir.path() + "/"));
  auto empty = download_image(runtime, "data:image/png;base64,", 100);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.message(), messages::kEmptyOrTooLarge);
}

TEST(BlockingJob, AJobThatStopsAbnormallyIsDescribed) {
  // The failure names the job and quotes the thrown message; a normal return passes through
  // unchanged.
  auto answer = run_blocking_job("download_and_store_image", []() -> CommandResult {
    throw std::runtime_error("mutex found broken");
  });
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.message().find("download_and_store_image"), std::string::npos);
  EXPECT_NE(answer.message().find("\"mutex found broken\""), std::string::npos);

  auto normal = run_blocking_job("job", []() -> CommandResult { return std::string("42"); });
  ASSERT_TRUE(normal);
  EXPECT_EQ(*normal, "42");
}

}  // namespace
}  // namespace penvale::images
