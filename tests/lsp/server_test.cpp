// The language server's dispatch and documents, in process, over a checker that reports what it
// was handed: the standard errors, the order of initialize, shutdown and exit, the end of the
// input, and the texts that full and incremental changes leave.
#include "tools/lsp/server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivota::lsp {
namespace {

// Reports one finding at line 1, column 1 of every source, whose message is the source's text,
// and takes "base:PATH" at the start of a text as its base.
class EchoChecker final : public SourceChecker {
 public:
  // The finding's message is the text the server passed in, so a test reads the server's copy of a
  // document from its published diagnostics.
  CheckResult Check(const std::string& path, std::string_view text, SourceTexts& texts) override {
    CheckResult result;
    CheckFinding finding;
    finding.place = {path, 1, 1, LineModel::kCarriageReturn};
    finding.code = "echo";
    finding.message = std::string(text);
    if (text.starts_with("base:")) {
      // For "base:/t/ENGLISH.TXT\r\n" the '\r' is at offset 19, so 14 characters from offset 5 are
      // taken: "/t/ENGLISH.TXT". With no '\r' the count is huge and substr stops at the end of the
      // text.
      result.base = std::string(text.substr(5, text.find('\r') - 5));
      // A null result means the base is not open in the editor. The suffix on the message records
      // which case held, so a test can tell an open base from one on disk.
      const std::string* base = texts.OpenText(*result.base);
      finding.message += base != nullptr ? " with open " + *base : " with the file";
    }
    result.findings.push_back(finding);
    // Counts runs, since a repeated check with the same outcome would publish the same message and
    // could not be seen from the diagnostics.
    ++checks;
    return result;
  }
  std::optional<std::string> FileText(const std::string&) override { return std::nullopt; }
  int checks = 0;
};

// Reads the server's output back through MessageReader, so the tests compare parsed messages and
// the framing is checked on the way.
class Collect final : public MessageWriter {
 public:
  // The bytes of one call must hold one whole framed message, as a fresh reader takes a single
  // message from them. The message is recorded even when `fail` makes the call report a failure.
  bool Write(std::string_view bytes) override {
    MemorySource source(bytes);
    MessageReader reader(source);
    const ReadMessage read = reader.Next();
    EXPECT_EQ(read.kind, ReadMessage::Kind::kMessage);
    messages.push_back(read.value);
    return !fail;
  }
  std::vector<Json> messages;
  bool fail = false;
};

class ServerTest : public testing::Test {
 protected:
  // Goes straight to Handle, past the framing and the reader. The text must be valid JSON, because
  // it is parsed here and not by the server.
  void Send(std::string_view json) {
    ReadMessage read;
    read.kind = ReadMessage::Kind::kMessage;
    read.value = Json::parse(json);
    server_.Handle(std::move(read));
  }
  // `capabilities` is spliced in as it is, so it must be the text of a JSON value. The request has
  // id 0.
  void Initialize(std::string_view capabilities = "{}") {
    Send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":)" +
         std::string(capabilities) + "}}");
  }
  void Open(std::string_view uri, std::string_view text) {
    // Built as a value and then dumped, so that quotes and line breaks in `text` are escaped;
    // splicing it into a literal would break on CR LF.
    Json message = {{"jsonrpc", "2.0"},
                    {"method", "textDocument/didOpen"},
                    {"params",
                     {{"textDocument",
                       {{"uri", uri}, {"languageId", "mivota"}, {"version", 1}, {"text", text}}}}}};
    Send(message.dump());
  }
  // The message of the last diagnostics published for `uri`.
  std::string Published(std::string_view uri) {
    // Goes from the newest message back, since a document is published again after each check and
    // other documents' diagnostics may have come later.
    for (auto it = out_.messages.rbegin(); it != out_.messages.rend(); ++it) {
      if ((*it)["method"] == "textDocument/publishDiagnostics" && (*it)["params"]["uri"] == uri) {
        const Json& diagnostics = (*it)["params"]["diagnostics"];
        // An empty string means that the last publication cleared the diagnostics, while "(none)"
        // below means that nothing was published for `uri`.
        return diagnostics.empty() ? "" : diagnostics[0]["message"].get<std::string>();
      }
    }
    return "(none)";
  }
  Json Last() { return out_.messages.empty() ? Json() : out_.messages.back(); }

  EchoChecker checker_;
  NoWorkspaceFiles files_;
  Collect out_;
  // Declared last because it is constructed from the three members above, and members are
  // initialized in the order of declaration.
  Server server_{checker_, files_, out_, "1.0.0"};
};

TEST_F(ServerTest, AnswersTheStandardErrors) {
  struct Case {
    const char* message;
    int code;
    Json id;
  };
  Send(R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})");
  EXPECT_EQ(Last()["error"]["code"], kServerNotInitialized);
  Send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{}})");
  // The one message is the error for the request with id 1.
  EXPECT_EQ(out_.messages.size(), 1u) << "a notification before initialize is dropped";
  Initialize();
  EXPECT_EQ(Last()["result"]["capabilities"]["positionEncoding"], "utf-16");
  // Where the message has no usable id (an array, a fraction, null, none at all, or a message that
  // is not an object) the answer carries a null id. A batch gets one such error for the whole
  // array.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{}})", kInvalidRequest, 2},
      {R"({"jsonrpc":"2.0","id":"x","method":"textDocument/unknown","params":{}})", kMethodNotFound,
       "x"},
      {R"({"jsonrpc":"2.0","id":3,"method":"$/anything"})", kMethodNotFound, 3},
      {R"({"jsonrpc":"1.0","id":4,"method":"shutdown"})", kInvalidRequest, 4},
      {R"({"id":5,"method":"shutdown"})", kInvalidRequest, 5},
      {R"({"jsonrpc":"2.0","id":6,"method":7})", kInvalidRequest, 6},
      {R"({"jsonrpc":"2.0","id":7,"method":"shutdown","params":3})", kInvalidRequest, 7},
      {R"({"jsonrpc":"2.0","id":[8],"method":"shutdown"})", kInvalidRequest, nullptr},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"shutdown"})", kInvalidRequest, nullptr},
      {R"({"jsonrpc":"2.0","id":null,"method":"shutdown"})", kInvalidRequest, nullptr},
      {R"([{"jsonrpc":"2.0","id":9,"method":"shutdown"}])", kInvalidRequest, nullptr},
      {R"("shutdown")", kInvalidRequest, nullptr},
      {R"({"jsonrpc":"2.0"})", kInvalidRequest, nullptr},
  };
  // The cases share one server, so each must be refused without changing its state: a malformed
  // "shutdown" that took effect would change the answers after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::size_t before = out_.messages.size();
    Send(c.message);
    // Stops here if nothing was answered, as Last() would then still be the previous case's error.
    ASSERT_EQ(out_.messages.size(), before + 1);
    EXPECT_EQ(Last()["error"]["code"], c.code);
    EXPECT_EQ(Last()["id"], c.id);
  }
  // A bad JSON text is answered with a parse error, and the server goes on.
  ReadMessage bad;
  // Built by hand, because Send parses its text and so cannot deliver a bad one.
  bad.kind = ReadMessage::Kind::kBadJson;
  bad.text = "syntax error";
  server_.Handle(bad);
  EXPECT_EQ(Last()["error"]["code"], kParseError);
  EXPECT_EQ(Last()["id"], nullptr);
  // Responses and unknown notifications are passed over.
  const std::size_t before = out_.messages.size();
  // It has a "result" and no "method", which marks it as a response; the bare {"jsonrpc":"2.0"}
  // above has neither and is an error.
  Send(R"({"jsonrpc":"2.0","id":1,"result":null})");
  Send(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":1}})");
  Send(R"({"jsonrpc":"2.0","method":"workspace/unknown"})");
  EXPECT_EQ(out_.messages.size(), before);
  EXPECT_FALSE(server_.ended());
}

TEST_F(ServerTest, ShutdownThenExitEndsWithStatusZero) {
  Initialize();
  Send(R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})");
  EXPECT_EQ(Last()["result"], nullptr);
  // After shutdown the server still answers, but with an error; it ends at the exit notification.
  Send(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
  EXPECT_EQ(Last()["error"]["code"], kInvalidRequest) << "requests after shutdown";
  EXPECT_FALSE(server_.ended());
  Send(R"({"jsonrpc":"2.0","method":"exit"})");
  EXPECT_TRUE(server_.ended());
  EXPECT_EQ(server_.exit_status(), 0);
}

TEST(ServerEnd, ExitWithoutShutdownAndTheEndOfTheInputEndWithStatusOne) {
  struct Case {
    const char* what;
    std::string input;
    int status;
  };
  // The length counts the bytes of the body alone: 33 for the exit message.
  const auto frame = [](std::string_view body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  };
  const std::string init = frame(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
  const std::string shutdown = frame(R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})");
  const std::string exit = frame(R"({"jsonrpc":"2.0","method":"exit"})");
  // The bytes after an exit do not alter the status. After the bad header come a valid shutdown
  // and exit, which would give 0 if the server read on, so the 1 shows that it stops there.
  const Case cases[] = {
      {"exit alone", exit, 1},
      {"exit after initialize", init + exit, 1},
      {"exit after shutdown", init + shutdown + exit + init, 0},
      {"the end of the input", init, 1},
      {"the end of the input after shutdown", init + shutdown, 0},
      {"the end within a message", init + "Content-Length: 9\r\n\r\n{", 1},
      {"a bad header", init + "Content-Length: x\r\n\r\n" + shutdown + exit, 1},
      {"a message beyond the limit", init + "Content-Length: 300000000\r\n\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EchoChecker checker;
    NoWorkspaceFiles files;
    Collect out;
    MemorySource input(c.input);
    EXPECT_EQ(Serve(input, out, checker, files, "1"), c.status);
  }
  // The limit is said before the server ends.
  EchoChecker checker;
  NoWorkspaceFiles files;
  Collect out;
  const std::string bytes = init + "Content-Length: 300000000\r\n\r\n";
  MemorySource input(bytes);
  EXPECT_EQ(Serve(input, out, checker, files, "1"), 1);
  // The answer to initialize, then the log message; the assertion also guards the index below.
  ASSERT_EQ(out.messages.size(), 2u);
  EXPECT_EQ(out.messages[1]["method"], "window/logMessage");
  EXPECT_EQ(out.messages[1]["params"]["message"],
            "a message of 300000000 bytes is longer than the limit of 268435456 bytes: the server "
            "ends");
}

TEST_F(ServerTest, AWriteThatFailsEndsTheServer) {
  // Set before initialize, so the first write to fail is the answer to that request.
  out_.fail = true;
  Initialize();
  EXPECT_TRUE(server_.ended());
  EXPECT_EQ(server_.exit_status(), 1);
}

TEST_F(ServerTest, ChangesLeaveTheTextsTheEditorHolds) {
  Initialize(R"({"general":{"positionEncodings":["utf-8","utf-16"]}})");
  EXPECT_EQ(Last()["result"]["capabilities"]["positionEncoding"], "utf-8");
  Open("file:///t/A.TXT", "a\xC3\xA9z\r\nline 2\r\n");
  EXPECT_EQ(Published("file:///t/A.TXT"), "a\xC3\xA9z\r\nline 2\r\n");
  // UTF-8 units: the e acute is 2 of them.
  Send(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{
      "textDocument":{"uri":"file:///t/A.TXT","version":2},
      "contentChanges":[{"range":{"start":{"line":0,"character":3},"end":{"line":0,"character":4}},
                         "text":"Z"},
                        {"range":{"start":{"line":1,"character":0},"end":{"line":2,"character":0}},
                         "text":""},
                        {"range":{"start":{"line":9,"character":0},"end":{"line":9,"character":0}},
                         "text":"end"}]}})");
  EXPECT_EQ(Published("file:///t/A.TXT"), "a\xC3\xA9Z\r\nend");
  EXPECT_EQ(Last()["params"]["version"], 2);
  Send(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{
      "textDocument":{"uri":"file:///t/A.TXT","version":3},"contentChanges":[{"text":"whole"}]}})");
  // A change without a range replaces the whole text.
  EXPECT_EQ(Published("file:///t/A.TXT"), "whole");
  EXPECT_EQ(server_.held_bytes(), 5u);
  Send(R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{
      "textDocument":{"uri":"file:///t/A.TXT"}}})");
  // Closing publishes an empty list, so that the editor drops the old findings.
  EXPECT_EQ(Published("file:///t/A.TXT"), "");
  EXPECT_EQ(server_.held_bytes(), 0u);
}

TEST_F(ServerTest, ATranslationIsCheckedAgainWhenItsBaseChanges) {
  Initialize(R"({"workspace":{"didChangeWatchedFiles":{"dynamicRegistration":true}}})");
  // The server asks for file watching once this notification arrives, and the client has declared
  // dynamic registration above.
  Send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  EXPECT_EQ(Last()["method"], "client/registerCapability");
  Open("file:///t/GERMAN.TXT", "base:/t/ENGLISH.TXT\r\n");
  EXPECT_EQ(Published("file:///t/GERMAN.TXT"), "base:/t/ENGLISH.TXT\r\n with the file");
  Open("file:///t/ENGLISH.TXT", "one");
  // No message was sent for GERMAN.TXT here: opening its base is what had it checked again, now
  // against the editor's text.
  EXPECT_EQ(Published("file:///t/GERMAN.TXT"), "base:/t/ENGLISH.TXT\r\n with open one");
  Send(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{
      "textDocument":{"uri":"file:///t/ENGLISH.TXT","version":2},"contentChanges":[{"text":"two"}]}})");
  EXPECT_EQ(Published("file:///t/GERMAN.TXT"), "base:/t/ENGLISH.TXT\r\n with open two");
  Send(R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{
      "textDocument":{"uri":"file:///t/ENGLISH.TXT"}}})");
  // With the base closed, the check falls back from the editor's text to the file.
  EXPECT_EQ(Published("file:///t/GERMAN.TXT"), "base:/t/ENGLISH.TXT\r\n with the file");
  // A change on disk of the base, closed, checks it again; a change of another file does not.
  const int checks = checker_.checks;
  Send(R"({"jsonrpc":"2.0","method":"workspace/didChangeWatchedFiles","params":{
      "changes":[{"uri":"file:///t/OTHER.TXT","type":2},{"uri":"file:///t/ENGLISH.TXT","type":2}]}})");
  // GERMAN.TXT is the one document still open, and of the two changed files only ENGLISH.TXT is
  // its base, so the notification causes a single check.
  EXPECT_EQ(checker_.checks, checks + 1);
}

}  // namespace
}  // namespace mivota::lsp
