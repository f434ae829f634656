/*
 * Tests how a later launch reaches the first one. encode_handover writes the working directory and
 * then each argument, each followed by a NUL, and decode_handover reverses it. claim_instance
 * either takes the folder and answers a server, or connects to the running server's socket there
 * and hands its arguments over. Received collects what the server delivers, RawClient writes raw
 * bytes at its own pace, and ServingInstance serves before each of its tests.
 */
#include "shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "support/temp_dir.hpp"

namespace penvale::shell {
namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;

constexpr std::string_view kId = "com.lorvanti.penvale";

// The empty argument shows up as two NULs in a row, while '|' and multibyte characters pass
// through unchanged, so the round trip gives back the same pieces.
TEST(Handover, EncodesEachPieceFollowedByNul) {
  const Handover handover{"/home/a", {"/usr/bin/penvale", "/x|y.md", "", "中.md"}};
  const std::string message = encode_handover(handover);
  EXPECT_EQ(message, "/home/a\0/usr/bin/penvale\0/x|y.md\0\0中.md\0"s);
  const Handover decoded = decode_handover(message);
  EXPECT_EQ(decoded.working_directory, handover.working_directory);
  EXPECT_EQ(decoded.args, handover.args);
}

TEST(Handover, DropsACutPieceAndEmptiesBytesThatAreNotUtf8) {
  // The pieces are "/w", "/p", the non-UTF-8 one, "/a.md", and "/cut" with no NUL after it; the
  // bad one becomes an empty argument so later ones keep their places, and the cut one is dropped.
  const Handover decoded = decode_handover("/w\0/p\0/\xff.md\0/a.md\0/cut"s);
  EXPECT_EQ(decoded.working_directory, "/w");
  EXPECT_EQ(decoded.args, (std::vector<std::string>{"/p", "", "/a.md"}));
  EXPECT_TRUE(decode_handover("").args.empty());
  EXPECT_TRUE(decode_handover("no terminator").working_directory.empty());
}

// What the running instance was handed, as its reading thread delivers it.
class Received {
 public:
  // The callback keeps a pointer to this object, so it must outlive any server it is given to;
  // notify_all wakes a pending wait_for.
  std::function<void(Handover)> sink() {
    return [this](Handover handover) {
      std::lock_guard lock(mutex_);
      handovers_.push_back(std::move(handover));
      changed_.notify_all();
    };
  }
  // The hand-overs once there are `count`, or as many as came within `limit`.
  std::vector<Handover> wait_for(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // Returns at once when enough have already arrived; on timeout the list as it stands is copied
    // out, which may hold fewer than count.
    changed_.wait_for(lock, limit, [&] { return handovers_.size() >= count; });
    return handovers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Handover> handovers_;
};

// A later launch that writes its message by hand, as slowly as a test likes.
class RawClient {
 public:
  explicit RawClient(const std::string& folder) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    const std::string path = folder + "/com.lorvanti.penvale.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      // A stream socket may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a
      // closed peer into an error return instead of a SIGPIPE that would end the test run.
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  void finish() { ::shutdown(fd_, SHUT_WR); }
  // Whether the instance closed its end within `limit_ms`.
  bool closed_by_instance(int limit_ms) {
    pollfd entry{fd_, POLLIN, 0};
    // Readable means data or end of stream: a recv of 0 or an error means the instance closed, a
    // byte means it did not, and a timeout answers false.
    if (::poll(&entry, 1, limit_ms) <= 0) return false;
    char byte;
    return ::recv(fd_, &byte, 1, 0) <= 0;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// The folder must come out 0700 and the socket 0600, and the later claim must be handed over with
// no server of its own.
TEST(SingleInstance, ALaterLaunchHandsItsArgumentsToTheFirst) {
  testing::TempDir dir;
  const std::string folder = dir.file("instance");
  auto first = claim_instance(folder, kId, {});
  ASSERT_TRUE(first) << first.message();
  ASSERT_TRUE(first->server);

  EXPECT_EQ(testing::mode_of(folder), 0700u);
  EXPECT_EQ(testing::mode_of(folder + "/com.lorvanti.penvale.sock"), 0600u);

  Received received;
  ASSERT_TRUE(first->server->serve(received.sink()));
  const Handover later{"/work", {"penvale", "/a.md", "-x"}};
  const auto second = claim_instance(folder, kId, later);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->handed_over);
  EXPECT_FALSE(second->server);
  const auto handovers = received.wait_for(1, 10s);
  ASSERT_EQ(handovers.size(), 1u);
  EXPECT_EQ(handovers[0].working_directory, "/work");
  EXPECT_EQ(handovers[0].args, later.args);
}

TEST(SingleInstance, AFirstInstanceStillStartingGetsTheArgumentsOnce) {
  testing::TempDir dir;
  const std::string folder = dir.file("instance");
  auto first = claim_instance(folder, kId, {});
  ASSERT_TRUE(first && first->server);

  auto second = std::async(std::launch::async, [&] {
    return claim_instance(folder, kId, {"/w", {"penvale", "/a.md"}});
  });
  // The message waits in the socket until the instance starts reading.
  ::usleep(500 * 1000);
  Received received;
  ASSERT_TRUE(first->server->serve(received.sink()));
  const auto claimed = second.get();
  ASSERT_TRUE(claimed);
  EXPECT_TRUE(claimed->handed_over);
  // Waiting the full second for two when only one is expected shows that the queued message is not
  // delivered a second time.
  const auto handovers = received.wait_for(2, 1s);  // nothing is sent twice
  ASSERT_EQ(handovers.size(), 1u);
  EXPECT_EQ(handovers[0].args, (std::vector<std::string>{"penvale", "/a.md"}));
}

// A first instance that serves from the start, and what it receives.
class ServingInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(first_ && first_->server);
    ASSERT_TRUE(first_->server->serve(received.sink()));
  }

  // dir and folder must stay declared before first_, whose initialiser claims folder.
  testing::TempDir dir;
  const std::string folder = dir.file("instance");
  Received received;

 private:
  // Last: the server goes before what it delivers to.
  Result<InstanceClaim> first_ = claim_instance(folder, kId, {});
};

TEST_F(ServingInstance, ASlowLaterLaunchHoldsUpNeitherTheCallerNorOthers) {
  // One byte now and the rest much later: meanwhile another launch is taken at once.
  RawClient slow(folder);
  ASSERT_TRUE(slow.connected());
  ASSERT_TRUE(slow.send("/"));
  ::usleep(100 * 1000);
  // Sent while slow is stuck after one byte, so it arrives only if an unfinished connection does
  // not hold up the others.
  const auto quick = claim_instance(folder, kId, {"/q", {"penvale", "/quick.md"}});
  ASSERT_TRUE(quick && quick->handed_over);
  auto handovers = received.wait_for(1, 2s);
  ASSERT_EQ(handovers.size(), 1u);
  EXPECT_EQ(handovers[0].args, (std::vector<std::string>{"penvale", "/quick.md"}));

  // substr(1) drops the "/" already sent, so the two sends together make one whole message,
  // delivered once the write side is shut.
  ASSERT_TRUE(slow.send(encode_handover({"/slow", {"penvale", "/slow.md"}}).substr(1)));
  slow.finish();
  EXPECT_TRUE(slow.closed_by_instance(2000));
  handovers = received.wait_for(2, 2s);
  ASSERT_EQ(handovers.size(), 2u);
  EXPECT_EQ(handovers[1].working_directory, "/slow");
  EXPECT_EQ(handovers[1].args, (std::vector<std::string>{"penvale", "/slow.md"}));
}

TEST_F(ServingInstance, AStalledOrOversizedLaterLaunchIsDroppedUnread) {
  RawClient stalled(folder);
  ASSERT_TRUE(stalled.connected());
  ASSERT_TRUE(stalled.send("/w\0penvale\0"s));
  // This client sends (8u << 20) + 1 = 8,388,609 bytes, one past 8 MiB, all 'x' with no NUL.
  RawClient oversized(folder);
  ASSERT_TRUE(oversized.connected());
  // The instance stops reading past its bound, so the send may fail part-way.
  (void)oversized.send(std::string((8u << 20) + 1, 'x'));
  oversized.finish();
  EXPECT_TRUE(oversized.closed_by_instance(5000));
  // Never finished: let go after a few seconds rather than held for as long as it likes.
  EXPECT_TRUE(stalled.closed_by_instance(10000));
  EXPECT_TRUE(received.wait_for(1, 100ms).empty());
}

TEST(SingleInstance, AStaleSocketDoesNotStopTheNextStart) {
  testing::TempDir dir;
  const std::string folder = dir.file("instance");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // What a crashed instance leaves: a bound socket file nobody listens on.
  const std::string path = folder + "/com.lorvanti.penvale.sock";
  // bind creates the socket file but nothing listens on it, so a connect to it is refused, and the
  // claim must not take that for a running instance.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);

  auto claim = claim_instance(folder, kId, {});
  ASSERT_TRUE(claim) << claim.message();
  EXPECT_TRUE(claim->server);
  EXPECT_FALSE(claim->handed_over);
}

TEST(SingleInstance, TheLockIsFreeAgainOnceTheFirstInstanceEnds) {
  testing::TempDir dir;
  const std::string folder = dir.file("instance");
  {
    auto first = claim_instance(folder, kId, {});
    ASSERT_TRUE(first && first->server);
  }
  // The first claim was destroyed at the end of the block above, and that alone must free the
  // folder for this one.
  auto next = claim_instance(folder, kId, {});
  ASSERT_TRUE(next && next->server);
  EXPECT_FALSE(next->handed_over);
}

TEST(SingleInstance, RefusesAFolderOpenToOthers) {
  testing::TempDir dir;
  const std::string link = dir.file("link");
  // mkdtemp makes the link's target 0700, so the refusal rests on the path being a symlink, not on
  // the target's mode.
  ASSERT_EQ(::symlink(dir.path().c_str(), link.c_str()), 0);
  auto claim = claim_instance(link, kId, {});
  ASSERT_FALSE(claim);
  EXPECT_NE(claim.message().find("is not a private folder"), std::string::npos);
}

}  // namespace
}  // namespace penvale::shell
