/*
 * Claims one instance per user through a lock file and a Unix socket kept side by side in a
 * private folder. claim_instance takes an exclusive non-blocking flock on <identifier>.lock; on
 * success it binds and listens on <identifier>.sock and passes both descriptors to an
 * InstanceServer. When another process holds the lock, it instead tries several times to send the
 * Handover to that holder. InstanceServer::serve starts a reading thread with an eventfd, and the
 * destructor signals that eventfd, joins the thread, removes the socket and only then gives up the
 * lock.
 */
#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/system_error.hpp"
#include "shell/handover_reader.hpp"

namespace penvale::shell {
namespace {

// Bounds both the send time-out and the wait for the receiver to close its end in hand_over;
// SO_SNDTIMEO gets only whole seconds, 10000 ms giving 10 s.
constexpr int kAcknowledgeTimeoutMs = 10000;

// Owns one descriptor and closes it on destruction unless release() passed it on, so every early
// return in claim_instance closes what it opened.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Joins the step's text with the system's text for the errno value, e.g. "cannot create /x: "
// followed by that text.
Failure failure_with(std::string what, int error) {
  return fail(std::move(what) + ": " + platform::system_error_text(error));
}

// An unset, empty or relative value is refused, so instance_folder falls through to the next
// variable.
bool absolute(const char* value) {
  return value != nullptr && value[0] == '/';
}

// mkdir with EEXIST accepted lets an existing folder pass; lstat rather than stat then refuses a
// symlink in its place, the owner check refuses another user's folder, and any group or other bits
// are removed by chmod to 0700.
Status make_private_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return failure_with("cannot create " + path, errno);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return failure_with("cannot inspect " + path, errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    return fail(path + " is not a private folder of this user");
  if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
    return failure_with("cannot make " + path + " private", errno);
  return {};
}

// sun_path is zero-filled and a path of its full size is refused, so copying size() bytes always
// leaves a terminating NUL.
std::optional<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  path.copy(address.sun_path, path.size());
  return address;
}

// Waits up to `timeout_ms` for `fd`; false on time-out or error.
bool wait_readable(int fd, int timeout_ms) {
  // After a signal interrupts poll, it is retried with the whole timeout again.
  pollfd entry{fd, POLLIN, 0};
  int ready;
  do ready = ::poll(&entry, 1, timeout_ms);
  while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE; a partial send advances the
// view and the rest is sent, while zero or any other error gives false.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Sends `self` to the listening instance. Once connected and written, the message is the
// running instance's: it reads it when its loop comes to it (it may still be starting), so a
// slow reader is waited for a while, never written to twice.
bool hand_over(const sockaddr_un& address, const Handover& self) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  // A refused connect (no listener bound yet, or a leftover socket file) gives false, which
  // claim_instance retries.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return false;
  const timeval send_limit{kAcknowledgeTimeoutMs / 1000, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
  // shutdown(SHUT_WR) afterwards marks the end of the message for the reader.
  if (!write_all(fd.get(), encode_handover(self))) return false;
  ::shutdown(fd.get(), SHUT_WR);
  // The receiver closes its end once it has the whole message.
  char byte;
  // The result is true whether or not the close comes in time: the message is already written, and
  // a retry would deliver it twice.
  if (wait_readable(fd.get(), kAcknowledgeTimeoutMs)) (void)::recv(fd.get(), &byte, 1, 0);
  return true;
}

}  // namespace

// XDG_RUNTIME_DIR, XDG_CACHE_HOME and HOME are tried in that order; only under HOME is a base
// folder (~/.cache, 0700) created here, the identifier folder being left to claim_instance.
Result<std::string> instance_folder(std::string_view identifier) {
  std::string base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); absolute(runtime)) {
    base = runtime;
  } else if (const char* cache = std::getenv("XDG_CACHE_HOME"); absolute(cache)) {
    base = cache;
  } else if (const char* home = std::getenv("HOME"); absolute(home)) {
    base = std::string(home) + "/.cache";
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
      return failure_with("cannot create " + base, errno);
  } else {
    return fail("no folder for the single-instance lock: neither XDG_RUNTIME_DIR nor HOME is set");
  }
  return base + "/" + std::string(identifier);
}

InstanceServer::InstanceServer(int lock_fd, int listen_fd, std::string socket_path)
    : lock_fd_(lock_fd),
      listen_fd_(listen_fd),
      stop_fd_(-1),
      socket_path_(std::move(socket_path)) {}

// One eventfd count wakes the reading thread before the join; the socket is unlinked before the
// lock is closed, so it is gone by the time another launch can take the lock.
InstanceServer::~InstanceServer() {
  if (reader_.joinable()) {
    const std::uint64_t one = 1;
    (void)!::write(stop_fd_, &one, sizeof one);
    reader_.join();
  }
  if (stop_fd_ >= 0) ::close(stop_fd_);
  ::close(listen_fd_);
  ::unlink(socket_path_.c_str());
  ::close(lock_fd_);
}

// The eventfd must exist before the thread starts, since the thread reads stop_fd_; a failed
// thread start reports its system_error code.
Status InstanceServer::serve(std::function<void(Handover)> receive) {
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (stop_fd_ < 0) return failure_with("cannot read later launches", errno);
  try {
    reader_ = std::thread(
        [this, receive = std::move(receive)] { read_handovers(listen_fd_, stop_fd_, receive); });
  } catch (const std::system_error& error) {
    return failure_with("cannot read later launches", error.code().value());
  }
  return {};
}

Result<InstanceClaim> claim_instance(const std::string& folder, std::string_view identifier,
                                     const Handover& self) {
  if (auto made = make_private_folder(folder); !made) return made.failure();
  const std::string base = folder + "/" + std::string(identifier);
  const std::string lock_path = base + ".lock";
  const std::string socket_path = base + ".sock";
  const auto address = socket_address(socket_path);
  if (!address) return fail("the single-instance socket path is too long: " + socket_path);

  // O_NOFOLLOW refuses a symlink at the lock path; only the file's flock matters, never its
  // contents.
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return failure_with("cannot open " + lock_path, errno);

  // LOCK_NB turns a held lock into an immediate EWOULDBLOCK instead of a wait.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return failure_with("cannot lock " + lock_path, errno);
    // The holder binds its socket right after taking the lock: give a starting instance a
    // moment before starting as an ordinary instance.
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (hand_over(*address, self)) return InstanceClaim{nullptr, true};
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return InstanceClaim{};
  }

  // We hold the lock: a socket left behind by an instance that crashed is stale.
  ::unlink(socket_path.c_str());
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.get() < 0) return failure_with("cannot create the single-instance socket", errno);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return failure_with("cannot bind " + socket_path, errno);
  // errno is saved before unlink, which could change it; the socket just bound is removed on
  // failure.
  if (::chmod(socket_path.c_str(), 0600) != 0 || ::listen(listener.get(), 16) != 0) {
    const int error = errno;
    ::unlink(socket_path.c_str());
    return failure_with("cannot listen on " + socket_path, error);
  }
  // Lock and listener leave their Fd guards only here, on success.
  return InstanceClaim{
      std::make_unique<InstanceServer>(lock.release(), listener.release(), socket_path), false};
}

}  // namespace penvale::shell
