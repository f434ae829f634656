#pragma once

// Large texts of requests, received before their message. A call's texts wait together under
// an unguessable address of the page's own choosing under "/.uploads/": the page declares there
// its command and each text's place and length, posts each text's UTF-8 bytes in slices, and
// then names the address and each text's number of slices in its message, which claims them.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.hpp"
#include "common/result.hpp"

namespace penvale::shell {

class RequestUploads {
 public:
  // Bytes that may wait for their request at once: the drafts' limit, twice.
  static constexpr std::size_t kMaxWaitingUploadBytes = 2 * 134'217'728;

  // `origin`: the page origin, e.g. "penvale://localhost"; `room`: the bytes that may wait.
  explicit RequestUploads(std::string origin, std::size_t room = kMaxWaitingUploadBytes)
      : origin_(std::move(origin)), room_(room) {}

  // True for a URL in the uploads' part of the origin.
  bool is_upload_url(std::string_view url) const;

  // Takes what a document of `requester` posted to `url`. At a call's address (the uploads'
  // prefix and at least 32 characters, no "/"): its declaration, the JSON
  // {"command":name,"texts":[[place,length],...]}, each place a JSON pointer into the arguments
  // and each length in UTF-16 code units, which bounds the text's bytes. At the address + "/t/n":
  // slice n of text t, appended where it belongs as it comes (room for the most bytes the length
  // can take is made at slice 0), never joined afterwards.
  // Refused, nothing kept: another origin, another shape of address or declaration, a call
  // declared already, a slice of no declared text, out of order, or beyond its text's length.
  // A call its command will refuse anyway, known from the lengths declared or the bytes come so
  // far, is refused with the command's message; and a slice for which there is no room is
  // refused. Each refusal of a call's slice drops that call's texts, and only them.
  Status receive(std::string_view url, std::string_view requester, std::string_view bytes);

  // The texts of the call at `address`, each with its place, when `command` is the one declared
  // and each text came in the number of slices given; nothing otherwise. Either way the call is
  // gone.
  std::optional<std::vector<DetachedText>> claim(std::string_view address, std::string_view command,
                                                 const std::vector<std::size_t>& slices);

  // Forgets every text not claimed yet (a new page document cannot claim them).
  void clear();

 private:
  struct Text {
    std::string place;
    std::size_t length = 0;  // UTF-16 code units
    std::string bytes = {};
    std::size_t slices = 0;
  };
  struct Call {
    std::string command;
    std::vector<Text> texts;
  };
  using Calls = std::map<std::string, Call, std::less<>>;

  std::string prefix() const { return origin_ + "/.uploads/"; }
  Status declare(std::string_view address, std::string_view declaration);
  Status append(Calls::value_type& call, std::string_view slice, std::string_view bytes);
  static std::optional<std::string> certain_refusal(const Call& call);
  Call take(Calls::iterator call);

  const std::string origin_;
  const std::size_t room_;
  std::mutex mutex_;
  Calls calls_;  // by address
  std::size_t waiting_bytes_ = 0;
};

}  // namespace penvale::shell
