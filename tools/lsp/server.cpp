/*
 * Runs a language server session over framed JSON-RPC messages, holding the open documents and
 * pushing the checker's findings as diagnostics. Serve reads one message at a time and hands it to
 * Handle, which sorts it by kind into requests, answered from a table of features, and
 * notifications, which change the held documents. A change of text updates the document, tells the
 * workspace index, checks the document and publishes, then checks the open documents that have it
 * as their base. The exit status doubles as the end flag: once it is set, nothing more is handled
 * or sent.
 */
#include "tools/lsp/server.h"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "tools/lsp/uri.h"

namespace mivota::lsp {
namespace {

// window/logMessage types.
constexpr int kLogError = 1;
constexpr int kLogWarning = 2;

}  // namespace

// The workspace is handed this server while it is still being built. documents_ is declared before
// workspace_ and so exists by then; members declared after it, such as file_texts_, do not.
Server::Server(SourceChecker& checker, WorkspaceFiles& files, MessageWriter& out,
               std::string_view version)
    : checker_(checker), out_(out), version_(version), workspace_(*this, files) {}

// Once the server has ended, messages are dropped here, so a last word to the client must be sent
// before End.
void Server::Send(const OrderedJson& message) {
  if (ended()) return;
  // A failed write ends the server with status 1: setting the status makes ended() true, and the
  // loop in Serve stops.
  if (!out_.Write(Framed(message))) exit_status_ = 1;
}

void Server::Log(int type, std::string_view text) {
  Send(Notification("window/logMessage", {{"type", type}, {"message", text}}));
}

// The first status stands. If the log message before an End(1) could not be written, Send has set
// the status already and this changes nothing.
void Server::End(int status) {
  if (!ended()) exit_status_ = status;
}

void Server::Handle(ReadMessage read) {
  if (ended()) return;
  switch (read.kind) {
    case ReadMessage::Kind::kMessage:
      HandleMessage(std::move(read.value));
      return;
    case ReadMessage::Kind::kBadJson:
      // The id could not be read from broken JSON, so the reply carries a null id. The stream
      // itself is still in step and reading goes on.
      Send(ErrorReply(nullptr, kParseError, read.text));
      return;
    case ReadMessage::Kind::kEnd:
      // Input that ends without an exit notification counts like one: status 0 if shutdown was
      // requested before, else 1.
      End(shut_down_ ? 0 : 1);
      return;
    case ReadMessage::Kind::kCut:
      // Logged before End, since Send drops what comes after it. The cases below keep the same
      // order.
      Log(kLogError, "the input ended within a message");
      End(1);
      return;
    case ReadMessage::Kind::kBadHeader:
      Log(kLogError, "no message can be read after a bad header: " + read.text);
      End(1);
      return;
    case ReadMessage::Kind::kTooLong:
      Log(kLogError, read.text + ": the server ends");
      End(1);
      return;
    case ReadMessage::Kind::kReadFailed:
      End(1);
      return;
  }
}

void Server::HandleMessage(Json message) {
  std::variant<Incoming, Refusal> classified = Classify(std::move(message));
  // A message that Classify refuses comes with its reply ready made, and no handler sees it.
  if (Refusal* refusal = std::get_if<Refusal>(&classified)) {
    Send(refusal->reply);
    return;
  }
  Incoming& incoming = std::get<Incoming>(classified);
  switch (incoming.kind) {
    case Incoming::Kind::kRequest:
      HandleRequest(incoming);
      return;
    case Incoming::Kind::kNotification:
      HandleNotification(incoming);
      return;
    case Incoming::Kind::kResponse:
      return;  // to client/registerCapability: nothing depends on it
  }
}

void Server::HandleRequest(Incoming& request) {
  // Tested before the state checks below, because it is the one request allowed while initialized_
  // is false. A second one is refused, also after shutdown.
  if (request.method == "initialize") {
    if (initialized_) {
      Send(ErrorReply(request.id, kInvalidRequest, "initialize was received already"));
      return;
    }
    Send(Reply(request.id, Initialize(request.params)));
    return;
  }
  if (!initialized_) {
    Send(ErrorReply(request.id, kServerNotInitialized, "the server is not initialized"));
    return;
  }
  if (shut_down_) {
    Send(ErrorReply(request.id, kInvalidRequest, "the server is shut down"));
    return;
  }
  if (request.method == "shutdown") {
    // From here on requests are refused and notifications other than exit are passed over; exit or
    // the end of the input now gives status 0.
    shut_down_ = true;
    Send(Reply(request.id, nullptr));
    return;
  }
  // The first row with the method's name handles the request and the function returns, so the
  // reply for an unknown method is reached only when no row matches.
  for (const RequestRow& row : Requests()) {
    if (row.method != request.method) continue;
    // The handler runs before the budget is looked at, so a limit it reaches is logged ahead of
    // its own reply. TakeBudgetReached stands first in the condition and is therefore called after
    // each handled request, even when the warning was given before.
    RequestResult result = row.handle(*this, request.params);
    // Said once: the requests after it leave out the same sources.
    if (workspace_.TakeBudgetReached() && !told_budget_) {
      told_budget_ = true;
      Log(kLogWarning,
          "the sources of the workspace pass the room for what the server knows of "
          "them: some languages are left out");
    }
    if (RequestError* error = std::get_if<RequestError>(&result)) {
      Send(ErrorReply(request.id, error->code, error->message));
    } else {
      Send(Reply(request.id, std::move(std::get<OrderedJson>(result))));
    }
    return;
  }
  Send(ErrorReply(request.id, kMethodNotFound, "unknown method " + request.method));
}

void Server::HandleNotification(Incoming& notification) {
  const std::string& method = notification.method;
  // Obeyed in any state, even before initialize, which is why it comes before the state check.
  if (method == "exit") {
    End(shut_down_ ? 0 : 1);
    return;
  }
  // A notification has no reply, so one that comes at the wrong time is dropped without a word.
  if (!initialized_ || shut_down_) return;
  Json& params = notification.params;
  if (method == "initialized") {
    Initialized();
  } else if (method == "textDocument/didOpen") {
    DidOpen(params);
  } else if (method == "textDocument/didChange") {
    DidChange(params);
  } else if (method == "textDocument/didClose") {
    DidClose(params);
  } else if (method == "textDocument/didSave") {
    DidSave(params);
  } else if (method == "workspace/didChangeWatchedFiles") {
    DidChangeWatchedFiles(params);
  }
}

OrderedJson Server::Initialize(const Json& params) {
  initialized_ = true;
  // UTF-8 positions where the client offers them, else the protocol's UTF-16.
  if (const Json* offered = Path(params, {"capabilities", "general", "positionEncodings"})) {
    // The type is tested first, so a malformed offer leaves the default encoding in place.
    if (offered->is_array() && std::ranges::find(*offered, Json("utf-8")) != offered->end()) {
      encoding_ = PositionEncoding::kUtf8;
    }
  }
  const Json* watched =
      Path(params, {"capabilities", "workspace", "didChangeWatchedFiles", "dynamicRegistration"});
  watch_files_ = watched != nullptr && watched->is_boolean() && watched->get<bool>();
  // The folders in which the other languages of a program are looked for.
  if (const Json* folders = Member(params, "workspaceFolders"); folders && folders->is_array()) {
    // An array of folders, even an empty one, keeps rootUri from being read; rootUri counts only
    // when workspaceFolders is missing or not an array. Folders whose URI gives no path are
    // skipped.
    for (const Json& folder : *folders) {
      if (const std::string* uri = StringAt(folder, {"uri"})) {
        if (const std::optional<std::string> path = PathOfUri(*uri)) workspace_.AddFolder(*path);
      }
    }
  } else if (const std::string* root = StringAt(params, {"rootUri"})) {
    if (const std::optional<std::string> path = PathOfUri(*root)) workspace_.AddFolder(*path);
  }
  if (const Json* client = Member(params, "capabilities"); client && client->is_object()) {
    client_capabilities_ = *client;
  }
  // Built after encoding_ and client_capabilities_ are set, because the rows work out their values
  // from both.
  const Announcement announcement{client_capabilities_, encoding_};
  OrderedJson capabilities = OrderedJson::object();
  for (const CapabilityRow& row : Capabilities()) {
    OrderedJson value = row.value(announcement);
    // A row gives null to leave its capability out of the announcement.
    if (!value.is_null()) capabilities[std::string(row.name)] = std::move(value);
  }
  return {{"capabilities", std::move(capabilities)},
          {"serverInfo", {{"name", "mivota"}, {"version", version_}}}};
}

void Server::Initialized() {
  // The registration is a request to the client, sent only if it said it supports registering file
  // watching dynamically.
  if (!watch_files_) return;
  // Every file: a base may have any name.
  OrderedJson registration = {
      {"id", "mivota-watched-files"},
      {"method", "workspace/didChangeWatchedFiles"},
      {"registerOptions", {{"watchers", OrderedJson::array({{{"globPattern", "**/*"}}})}}}};
  Send(Request(next_request_id_++, "client/registerCapability",
               {{"registrations", OrderedJson::array({std::move(registration)})}}));
}

void Server::DidOpen(Json& params) {
  const std::string* uri = StringAt(params, {"textDocument", "uri"});
  // Presence is tested before the key is read, since [] on a JSON object that is not const would
  // add a missing key.
  Json* text = params.contains("textDocument") ? &params["textDocument"] : nullptr;
  if (text != nullptr)
    text = text->is_object() && text->contains("text") ? &(*text)["text"] : nullptr;
  const std::optional<std::int64_t> version = IntegerAt(params, {"textDocument", "version"});
  if (uri == nullptr || text == nullptr || !text->is_string() || !version) {
    Log(kLogWarning, "textDocument/didOpen without a uri, a version and a text");
    return;
  }
  // A URI opened again reuses its entry. The old size is taken off first: with 100 bytes held for
  // it and a new text of 40, held_bytes_ goes down by 100 and up by 40.
  auto [it, inserted] = documents_.try_emplace(*uri);
  Document& document = it->second;
  if (!inserted) held_bytes_ -= document.text.size();
  document.uri = *uri;
  // A URI that gives no path stands as its own path, so the document still has a key for checks
  // and lookups.
  document.path = PathOfUri(*uri).value_or(*uri);
  document.version = *version;
  // The text is moved out of the message: it is held once.
  document.text = std::move(text->get_ref<std::string&>());
  held_bytes_ += document.text.size();
  // The index hears of the new text before the check and before later requests.
  workspace_.TextChanged(document.path);
  CheckAndPublish(document);
  CheckTranslationsOf(document.path);
}

void Server::DidChange(Json& params) {
  const std::string* uri = StringAt(params, {"textDocument", "uri"});
  Json* changes = params.contains("contentChanges") ? &params["contentChanges"] : nullptr;
  const auto it = uri != nullptr ? documents_.find(*uri) : documents_.end();
  if (it == documents_.end() || changes == nullptr || !changes->is_array()) {
    Log(kLogWarning, "textDocument/didChange of no open document, or without contentChanges");
    return;
  }
  Document& document = it->second;
  // The old size is taken off once and the new one added after the loop, so the edits between need
  // no counting of their own.
  held_bytes_ -= document.text.size();
  // The changes apply in order, and each range counts in the text that the changes before it left.
  // A change without a usable text or range is skipped and the others still apply.
  for (Json& change : *changes) {
    Json* text = change.is_object() && change.contains("text") ? &change["text"] : nullptr;
    if (text == nullptr || !text->is_string()) continue;
    std::string& replacement = text->get_ref<std::string&>();
    const Json* range = Member(change, "range");
    // Without a range the change is the whole new text, moved in rather than copied.
    if (range == nullptr) {
      document.text = std::move(replacement);
      continue;
    }
    const std::optional<Position> start = PositionAt(*range, "start");
    const std::optional<Position> end = PositionAt(*range, "end");
    if (!start || !end) continue;
    std::size_t from = OffsetOf(document.text, *start, encoding_);
    std::size_t to = OffsetOf(document.text, *end, encoding_);
    // The ends are put in order because the unsigned to - from below would wrap round if to were
    // the smaller.
    if (to < from) std::swap(from, to);
    // A text that grows past its room gets a sixteenth more, not twice: the old and the new room
    // are held together while it moves.
    const std::size_t size = document.text.size() - (to - from) + replacement.size();
    // For example, replacing 10 bytes by 170 in a text of 1000 gives size 1160; if the capacity is
    // 1000, 1160 + 72 = 1232 bytes are reserved.
    if (size > document.text.capacity()) document.text.reserve(size + size / 16);
    document.text.replace(from, to - from, replacement);
  }
  // A change without a version keeps the last one known, which the published diagnostics then
  // carry.
  if (const std::optional<std::int64_t> version = IntegerAt(params, {"textDocument", "version"})) {
    document.version = *version;
  }
  held_bytes_ += document.text.size();
  workspace_.TextChanged(document.path);
  CheckAndPublish(document);
  CheckTranslationsOf(document.path);
}

void Server::DidClose(const Json& params) {
  const std::string* uri = StringAt(params, {"textDocument", "uri"});
  const auto it = uri != nullptr ? documents_.find(*uri) : documents_.end();
  if (it == documents_.end()) return;
  // Copied, because erasing the entry destroys the document that holds it while the path is still
  // needed below.
  const std::string path = it->second.path;
  held_bytes_ -= it->second.text.size();
  // Erased before the index and the translations are told, so that OpenText no longer finds the
  // editor's text for this path.
  documents_.erase(it);
  workspace_.FileChanged(path);
  // An empty list makes the editor remove the findings it still shows for the document.
  Send(Notification("textDocument/publishDiagnostics",
                    {{"uri", *uri}, {"diagnostics", OrderedJson::array()}}));
  // Its translations now compare with the file.
  CheckTranslationsOf(path);
}

void Server::DidSave(const Json& params) {
  const std::string* uri = StringAt(params, {"textDocument", "uri"});
  const auto it = uri != nullptr ? documents_.find(*uri) : documents_.end();
  if (it == documents_.end()) return;
  // The text held here is kept as it is; the save only tells the index that the file on disk
  // changed.
  workspace_.FileChanged(it->second.path);
  // A file saved the first time, or under a name of another's output, is checked anew.
  CheckAndPublish(it->second);
}

void Server::DidChangeWatchedFiles(const Json& params) {
  const Json* changes = Member(params, "changes");
  if (changes == nullptr || !changes->is_array()) return;
  for (const Json& change : *changes) {
    const std::string* uri = StringAt(change, {"uri"});
    if (uri == nullptr || documents_.contains(*uri)) continue;  // the editor's text counts
    if (const std::optional<std::string> path = PathOfUri(*uri)) {
      workspace_.FileChanged(*path);
      CheckTranslationsOf(*path);
    }
  }
}

// Relies on the base stored by each document's last check; a document without one never matches. A
// document that is its own base is left out, as its caller has dealt with it. CheckAndPublish
// neither adds nor removes documents, so the loop over the map stays valid.
void Server::CheckTranslationsOf(const std::string& path) {
  for (auto& [uri, document] : documents_) {
    if (document.base == path && document.path != path) CheckAndPublish(document);
  }
}

// The map is keyed by URI, so a path needs a scan. If two open URIs give the same path, the first
// in URI order is taken. The pointer holds until that document is changed or closed.
const std::string* Server::OpenText(const std::string& path) {
  for (const auto& [uri, document] : documents_) {
    if (document.path == path) return &document.text;
  }
  return nullptr;
}

const OpenDocument* Server::DocumentOf(const Json& params) {
  const std::string* uri = StringAt(params, {"textDocument", "uri"});
  const auto it = uri != nullptr ? documents_.find(*uri) : documents_.end();
  return it != documents_.end() ? &it->second : nullptr;
}

void Server::Notify(std::string_view method, OrderedJson params) {
  Send(Notification(method, std::move(params)));
}

const OpenDocument* Server::DocumentAt(const std::string& path) {
  for (const auto& [uri, document] : documents_) {
    if (document.path == path) return &document;
  }
  return nullptr;
}

const std::string* Server::TextForPlaces(const std::string& path) {
  if (const std::string* open = OpenText(path)) return open;
  // A file that gave no text is remembered too, as an empty optional, so it is asked for once in a
  // publication. Entries of a std::map do not move, so pointers to the texts stay valid as others
  // are added.
  auto [it, inserted] = file_texts_.try_emplace(path);
  if (inserted) it->second = checker_.FileText(path);
  return it->second ? &*it->second : nullptr;
}

OrderedJson Server::RangeOf(const CheckedPlace& place) {
  Position start;
  Position end;
  if (place.line != 0) {
    if (const std::string* text = TextForPlaces(place.file)) {
      // The model is part of the key because the same text may be cut into lines in different
      // ways. The walks are built only at the first place asked for and then go on from there.
      Walks& walks = walks_.try_emplace({place.file, place.model}, *text, place.model, encoding_)
                         .first->second;
      const std::size_t offset = walks.checker.OffsetOf(place.line, place.column);
      // The checker's place becomes a byte offset first, and that offset becomes the editor's
      // position. At a line end both offsets are equal and the range is empty.
      const std::size_t after = IsLineEnd(*text, offset) ? offset : NextCharacter(*text, offset);
      start = walks.editor.PositionOf(offset);
      end = walks.editor.PositionOf(after);
    }
  }
  return {{"start", PositionJson(start)}, {"end", PositionJson(end)}};
}

OrderedJson Server::Diagnostic(const CheckFinding& finding, const Document& document,
                               const std::optional<CheckedPlace>& declaration) {
  OrderedJson related = OrderedJson::array();
  for (const CheckFinding::Related& r : finding.related) {
    related.push_back(
        {{"location", {{"uri", UriOfPath(r.place.file)}, {"range", RangeOf(r.place)}}},
         {"message", r.message}});
  }
  OrderedJson range;
  // The editor shows a diagnostic within the published document, so a finding in another file
  // needs a range here and keeps its own place as related information.
  if (finding.place.file == document.path) {
    range = RangeOf(finding.place);
  } else {
    // A finding of the base: at the line that declares it, with the place in the base.
    range = declaration ? RangeOf(*declaration) : RangeOf({document.path, 0, 0, {}});
    // A finding of the base that has no line is added only when it has no related places;
    // otherwise those already say where to look.
    if (finding.place.line != 0 || finding.related.empty()) {
      related.push_back(
          {{"location",
            {{"uri", UriOfPath(finding.place.file)}, {"range", RangeOf(finding.place)}}},
           {"message", finding.message}});
    }
  }
  OrderedJson diagnostic = {{"range", std::move(range)},
                            {"severity", finding.error ? 1 : 2},
                            {"code", finding.code},
                            {"source", "mivota"},
                            {"message", finding.message}};
  if (!related.empty()) diagnostic["relatedInformation"] = std::move(related);
  return diagnostic;
}

void Server::CheckAndPublish(Document& document) {
  const CheckResult result = checker_.Check(document.path, document.text, *this);
  // Stored on each check, as an edit may name another base; CheckTranslationsOf reads it later.
  document.base = result.base;
  OrderedJson diagnostics = OrderedJson::array();
  for (const CheckFinding& finding : result.findings) {
    diagnostics.push_back(Diagnostic(finding, document, result.base_declaration));
  }
  // Both caches serve this one publication. The walks go first because they were built over texts
  // that file_texts_ may own, and neither may outlive a change to a document.
  walks_.clear();
  file_texts_.clear();
  // The version tells the editor which state of the text the findings belong to.
  Send(Notification("textDocument/publishDiagnostics", {{"uri", document.uri},
                                                        {"version", document.version},
                                                        {"diagnostics", std::move(diagnostics)}}));
}

int Serve(ByteSource& input, MessageWriter& out, SourceChecker& checker, WorkspaceFiles& files,
          std::string_view version, std::uint64_t limit) {
  Server server(checker, files, out, version);
  MessageReader reader(input, limit);
  while (!server.ended()) server.Handle(reader.Next());
  // The loop ends only when a status is set, so the fallback of 0 in exit_status() is not what is
  // returned here.
  return server.exit_status();
}

}  // namespace mivota::lsp
