#include "fuzz/lsp_framing_check.h"

#include <algorithm>
#include <set>
#include <vector>

#include "tools/lsp/server.h"

namespace mivota::fuzz {
namespace {

class NoFindings final : public lsp::SourceChecker {
 public:
  lsp::CheckResult Check(const std::string&, std::string_view, lsp::SourceTexts&) override {
    return {};
  }
  std::optional<std::string> FileText(const std::string&) override { return std::nullopt; }
};

class Written final : public lsp::MessageWriter {
 public:
  bool Write(std::string_view bytes) override {
    all += bytes;
    return true;
  }
  std::string all;
};

// Hands out its bytes in pieces whose sizes come from the bytes themselves.
class Pieces final : public ByteSource {
 public:
  explicit Pieces(std::string_view bytes) : bytes_(bytes) {}
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    if (at_ >= bytes_.size()) return 0;
    const std::size_t want = 1 + static_cast<unsigned char>(bytes_[(at_ * 7) % bytes_.size()]) % 97;
    const std::size_t n = std::min({size, want, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Whether `message` is an object whose member `name` is the string `text`: a member of any other
// kind is not it (a client may send anything there).
bool HasString(const lsp::Json& message, const char* name, std::string_view text) {
  if (!message.is_object()) return false;
  const auto member = message.find(name);
  return member != message.end() && member->is_string() &&
         member->get_ref<const std::string&>() == text;
}

// The ids of the shutdown requests among `bytes`, as JSON texts, read as far as the framing goes.
std::set<std::string> ShutdownIds(std::string_view bytes) {
  std::set<std::string> ids;
  MemorySource source(bytes);
  lsp::MessageReader reader(source);
  for (;;) {
    const lsp::ReadMessage read = reader.Next();
    if (read.kind == lsp::ReadMessage::Kind::kBadJson) continue;
    if (read.kind != lsp::ReadMessage::Kind::kMessage) break;
    const lsp::Json& message = read.value;
    if (HasString(message, "method", "shutdown") && message.contains("id")) {
      ids.insert(message["id"].dump());
    }
  }
  return ids;
}

// What is wrong with the server's output, "" for nothing. `shutdowns`: the ids of the shutdown
// requests sent.
std::string CheckOutput(std::string_view out, int status, const std::set<std::string>& shutdowns) {
  MemorySource source(out);
  lsp::MessageReader reader(source);
  bool shut_down = false;
  for (;;) {
    const lsp::ReadMessage read = reader.Next();
    if (read.kind == lsp::ReadMessage::Kind::kEnd) break;
    if (read.kind != lsp::ReadMessage::Kind::kMessage) return "a message written is not framed";
    const lsp::Json& message = read.value;
    if (!HasString(message, "jsonrpc", "2.0")) {
      return "a message written is no JSON-RPC 2.0 object";
    }
    // A request of a feature may have a null result too: shutdown is told by its id.
    if (message.contains("result") && message["result"].is_null() && message.contains("id") &&
        shutdowns.contains(message["id"].dump())) {
      shut_down = true;
    }
  }
  if (status != 0 && status != 1) return "an exit status of " + std::to_string(status);
  if (status == 0 && !shut_down) return "status 0 without a shutdown";
  return "";
}

}  // namespace

std::string CheckBodyAsTheLibraryParsesIt(std::string_view body) {
  const lsp::ReadMessage ours = lsp::ParseBody(body);
  // The library takes a 0x00 byte for the end of its input; JSON has it nowhere but escaped.
  if (body.find('\0') != std::string_view::npos) {
    return ours.kind == lsp::ReadMessage::Kind::kMessage ? "a body with a 0x00 byte is read" : "";
  }
  const lsp::Json theirs = lsp::Json::parse(body, nullptr, false);
  if (ours.kind == lsp::ReadMessage::Kind::kMessage) {
    if (theirs.is_discarded()) return "a body that the library refuses is read";
    if (ours.value.dump() != theirs.dump()) return "a body is read with other values";
    return "";
  }
  const bool beyond = ours.text.find("JSON values") != std::string::npos ||
                      ours.text.find("nests deeper") != std::string::npos;
  if (!theirs.is_discarded() && !beyond) return "a body that the library reads is refused";
  return "";
}

std::string CheckLspFraming(std::string_view bytes) {
  if (std::string problem = CheckBodyAsTheLibraryParsesIt(bytes); !problem.empty()) return problem;
  // A small limit, so that the limit's path is reached by short inputs.
  constexpr std::uint64_t kLimit = 4096;
  NoFindings checker;
  lsp::NoWorkspaceFiles files;
  Written whole_out;
  MemorySource whole(bytes);
  const int whole_status = lsp::Serve(whole, whole_out, checker, files, "1", kLimit);
  Written pieces_out;
  Pieces pieces(bytes);
  const int pieces_status = lsp::Serve(pieces, pieces_out, checker, files, "1", kLimit);
  if (whole_status != pieces_status) return "the blocks change the exit status";
  if (whole_out.all != pieces_out.all) return "the blocks change the messages written";
  return CheckOutput(whole_out.all, whole_status, ShutdownIds(bytes));
}

}  // namespace mivota::fuzz
