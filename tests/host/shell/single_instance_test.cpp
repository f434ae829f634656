#include "shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <future>

#include "support/temp_dir.hpp"

namespace penvale::shell {
namespace {

using namespace std::string_literals;

constexpr std::string_view kId = "com.lorvanti.penvale";

TEST(Handover, EncodesEachPieceFollowedByNul) {
  const Handover handover{"/home/a", {"/usr/bin/penvale", "/x|y.md", "", "中.md"}};
  const std::string message = encode_handover(handover);
  EXPECT_EQ(message, "/home/a\0/usr/bin/penvale\0/x|y.md\0\0中.md\0"s);
  const Handover decoded = decode_handover(message);
  EXPECT_EQ(decoded.working_directory, handover.working_directory);
  EXPECT_EQ(decoded.args, handover.args);
}

TEST(Handover, DropsACutPieceAndEmptiesBytesThatAreNotUtf8) {
  const Handover decoded = decode_handover("/w\0/p\0/\xff.md\0/a.md\0/cut"s);
  EXPECT_EQ(decoded.working_directory, "/w");
  EXPECT_EQ(decoded.args, (std::vector<std::string>{"/p", "", "/a.md"}));
  EXPECT_TRUE(decode_handover("").args.empty());
  EXPECT_TRUE(decode_handover("no terminator").working_directory.empty());
}

TEST(SingleInstance, ALaterLaunchHandsItsArgumentsToTheFirst) {
  testing::TempDir dir;
  const std::string folder = dir.file("instance");
  auto first = claim_instance(folder, kId, {});
  ASSERT_TRUE(first) << first.message();
  ASSERT_TRUE(first->server);

  EXPECT_EQ(testing::mode_of(folder), 0700u);
  EXPECT_EQ(testing::mode_of(folder + "/com.lorvanti.penvale.sock"), 0600u);

  const Handover later{"/work", {"penvale", "/a.md", "-x"}};
  auto second = std::async(std::launch::async, [&] { return claim_instance(folder, kId, later); });
  std::optional<Handover> received;
  for (int i = 0; i < 200 && !received; ++i) {
    received = first->server->receive();
    if (!received) ::usleep(10000);
  }
  ASSERT_TRUE(received);
  EXPECT_EQ(received->working_directory, "/work");
  EXPECT_EQ(received->args, later.args);
  const auto claimed = second.get();
  ASSERT_TRUE(claimed);
  EXPECT_TRUE(claimed->handed_over);
  EXPECT_FALSE(claimed->server);
}

TEST(SingleInstance, AFirstInstanceStillStartingGetsTheArgumentsOnce) {
  testing::TempDir dir;
  const std::string folder = dir.file("instance");
  auto first = claim_instance(folder, kId, {});
  ASSERT_TRUE(first && first->server);

  auto second = std::async(std::launch::async, [&] {
    return claim_instance(folder, kId, {"/w", {"penvale", "/a.md"}});
  });
  // Busy past the reader's own time-out before it looks at the socket.
  ::usleep(2500 * 1000);
  const auto received = first->server->receive();
  ASSERT_TRUE(received);
  EXPECT_EQ(received->args, (std::vector<std::string>{"penvale", "/a.md"}));
  const auto claimed = second.get();
  ASSERT_TRUE(claimed);
  EXPECT_TRUE(claimed->handed_over);
  EXPECT_FALSE(first->server->receive());  // nothing was sent twice
}

TEST(SingleInstance, AStaleSocketDoesNotStopTheNextStart) {
  testing::TempDir dir;
  const std::string folder = dir.file("instance");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // What a crashed instance leaves: a bound socket file nobody listens on.
  const std::string path = folder + "/com.lorvanti.penvale.sock";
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
  auto next = claim_instance(folder, kId, {});
  ASSERT_TRUE(next && next->server);
  EXPECT_FALSE(next->server->receive());  // nobody is waiting
}

TEST(SingleInstance, RefusesAFolderOpenToOthers) {
  testing::TempDir dir;
  const std::string link = dir.file("link");
  ASSERT_EQ(::symlink(dir.path().c_str(), link.c_str()), 0);
  auto claim = claim_instance(link, kId, {});
  ASSERT_FALSE(claim);
  EXPECT_NE(claim.message().find("is not a private folder"), std::string::npos);
}

}  // namespace
}  // namespace penvale::shell
