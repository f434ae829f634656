// Any request of the page: a name (the 14 and some that are not) and any argument text. The
// dispatcher answers a known name exactly once and leaves an unknown one alone; a success is
// JSON. The commands run against a fake host whose files all lie in a temporary folder: dialogs
// cancel, programs are recorded instead of started, and requests that would read outside that
// folder or reach the network are only decoded, never run. The argument readers are checked
// against the strict library reader they must agree with.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/arguments.hpp"
#include "app/dispatcher.hpp"
#include "app/host.hpp"
#include "common/json.hpp"
#include "common/utf8.hpp"
#include "fuzz_check.hpp"

using namespace penvale;

namespace {

class CancellingDialogs : public Dialogs {
 public:
  std::optional<std::vector<Result<std::string>>> open_documents() override { return {}; }
  std::optional<Result<std::string>> save_document(const std::string&,
                                                   const std::optional<std::string>&) override {
    return {};
  }
  std::optional<Result<std::string>> pick_folder() override { return {}; }
};

class SilentWindow : public Window {
 public:
  void emit(std::string_view, std::string_view) override {}
  void restore_and_focus() override {}
};

// Runs each task at once, so the answer is there when the dispatcher returns.
class InlineTasks : public TaskRunner {
 public:
  void spawn(std::function<void()> task) override { task(); }
};

// A folder of its own under /tmp, removed at exit.
struct DataFolder {
  DataFolder() {
    char pattern[] = "/tmp/penvale-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern) != nullptr);
    path = pattern;
  }
  ~DataFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  // Empties the folder, so that no input depends on what an earlier one left.
  void clear() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
  }
  std::string path;
};

const DataFolder& data_folder() {
  static const DataFolder folder;
  return folder;
}

constexpr std::string_view kNames[] = {
    "open_link",      "save_image",      "startup_paths",   "save_document",     "load_recovery",
    "save_recovery",  "pick_documents",  "read_documents",  "check_document",    "close_document",
    "download_image", "read_image_data", "image_directory", "open_default_apps", "",
    "Open_link",      "open_link ",      "read_document",   "save_documents",    "unknown"};
constexpr std::size_t kKnownNames = 14;

// "$DATA" in the argument text stands for the data folder, so that inputs can name its files.
std::string with_data_folder(std::string text) {
  constexpr std::string_view kMark = "$DATA";
  for (std::size_t at = text.find(kMark); at != std::string::npos;
       at = text.find(kMark, at + data_folder().path.size()))
    text.replace(at, kMark.size(), data_folder().path);
  return text;
}

// Files for the reading commands: a UTF-8 and a GBK document, a PNG image.
void write_fixtures(const std::string& folder) {
  const std::pair<const char*, std::string_view> files[] = {
      {"/a.md", "# A\n"},
      {"/b.txt", "\xD6\xD0\xCE\xC4"},
      {"/c.png", std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}};
  for (const auto& [name, bytes] : files) {
    std::FILE* file = std::fopen((folder + name).c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}

// A path the fake host may read: inside the data folder, with no step out of it.
bool inside_data_folder(const std::string& path) {
  const std::string& root = data_folder().path;
  return path.starts_with(root + "/") && path.find("..") == std::string::npos;
}

// Whether running `request` for real stays inside the data folder and off the network. When
// the arguments are refused, the command answers that refusal before doing anything.
bool safe_to_run(const Request& request) {
  app::Arguments args(request.name, request.arguments, request.raw_arguments);
  if (request.name == "read_documents") {
    auto paths = args.strings("paths");
    if (!paths) return true;
    for (const std::string& path : *paths)
      if (!inside_data_folder(path)) return false;
  } else if (request.name == "read_image_data") {
    auto path = args.string("path");
    if (path && !inside_data_folder(*path)) return false;
  } else if (request.name == "download_image") {
    auto url = args.string("url");
    if (url && (url->starts_with("http://") || url->starts_with("https://"))) return false;
  }
  return true;
}

// The library's own parser under the host's rules: it would skip a byte-order mark and take a
// NUL byte for the end of the text, so both are refused before it runs.
std::optional<json::Value> library_parse_strict(std::string_view text) {
  if (json::starts_with_bom(text) || text.find('\0') != std::string_view::npos) return {};
  json::Value value = json::Value::parse(text.begin(), text.end(), nullptr,
                                         /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (value.is_discarded()) return {};
  return value;
}

// The byte array decoder against the strict reader: the same bytes, or both refuse.
void check_byte_array(const std::string& text, bool raw) {
  auto bytes = app::decode_byte_array("save_image", "bytes", text, raw);
  std::optional<std::vector<std::uint8_t>> expected;
  if (!raw) {
    auto value = json::parse_strict(text);
    if (value && value->is_object()) {
      auto found = value->find("bytes");
      if (found != value->end() && found->is_array()) {
        expected.emplace();
        for (const auto& element : *found) {
          if (!element.is_number_unsigned() && !element.is_number_integer()) {
            expected.reset();
            break;
          }
          const auto number = element.get<std::int64_t>();
          if (number < 0 || number > 255) {
            expected.reset();
            break;
          }
          expected->push_back(static_cast<std::uint8_t>(number));
        }
      }
    }
  }
  FUZZ_CHECK(bytes.ok() == expected.has_value());
  if (bytes) FUZZ_CHECK(*bytes == *expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t pick = data[0] & 0x1F;
  if (pick >= std::size(kNames)) return 0;
  const bool raw = (data[0] & 0x20) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  // The strict reader follows exactly the rules of the library's own strict parser.
  const auto fast = json::parse_strict(text);
  const auto strict = library_parse_strict(text);
  FUZZ_CHECK(fast.has_value() == strict.has_value());
  if (fast) FUZZ_CHECK(*fast == *strict);
  check_byte_array(text, raw);

  Request request{std::string(kNames[pick]), with_data_folder(text), raw};
  if (!safe_to_run(request)) return 0;

  const DataFolder& folder = data_folder();
  folder.clear();
  write_fixtures(folder.path);
  CancellingDialogs dialogs;
  SilentWindow window;
  InlineTasks tasks;
  Host host(dialogs, window, tasks);
  std::vector<std::vector<std::string>> launched;
  host.set_launcher([&launched](const std::vector<std::string>& argv) -> Status {
    launched.push_back(argv);
    return {};
  });
  auto runtime = std::make_unique<Runtime>();
  runtime->image_dir_file = folder.path + "/image-directory.json";
  runtime->drafts_file = folder.path + "/drafts.json";
  *runtime->image_dir.lock() = folder.path + "/images";
  host.register_runtime(std::move(runtime));

  int answers = 0;
  std::optional<Answer> answer;
  const bool handled = command_dispatcher(host, std::move(request), [&](Answer given) {
    ++answers;
    answer = std::move(given);
  });
  FUZZ_CHECK(handled == (pick < kKnownNames));
  FUZZ_CHECK(answers == (handled ? 1 : 0));
  if (answer) {
    FUZZ_CHECK(utf8::is_valid(answer->body));
    if (answer->ok) FUZZ_CHECK(json::parse_strict(answer->body).has_value());
  }
  return 0;
}
