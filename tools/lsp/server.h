// The language server: the Language Server Protocol over the framed messages of framing.h, with
// the documents the editor holds open and the checker's findings pushed as their diagnostics.
//
// It answers initialize, shutdown, the requests of the features (features.h) and, with -32601,
// the requests it does not know; before initialize every request has -32002, after shutdown
// -32600. It takes the notifications initialized,
// exit, textDocument/didOpen, didChange (whole texts and ranges), didClose and didSave, and
// workspace/didChangeWatchedFiles; others are passed over. Each document is checked when it is
// opened, changed or saved, and so is every open translation whose base it is, or whose base
// changed on disk.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "source/byte_source.h"
#include "tools/lsp/checker.h"
#include "tools/lsp/features.h"
#include "tools/lsp/framing.h"
#include "tools/lsp/index.h"
#include "tools/lsp/json_rpc.h"
#include "tools/lsp/positions.h"

namespace mivota::lsp {

// Where the server's messages go.
class MessageWriter {
 public:
  virtual ~MessageWriter() = default;
  // Writes the bytes of one framed message whole; false when they could not be written.
  virtual bool Write(std::string_view bytes) = 0;
};

class Server final : private SourceTexts, private RequestContext {
 public:
  // `files` gives the sources of the workspace that are not open.
  Server(SourceChecker& checker, WorkspaceFiles& files, MessageWriter& out,
         std::string_view version);

  // Handles what one read of the input gave.
  void Handle(ReadMessage read);

  // Whether the server has ended, and with which exit status.
  bool ended() const { return exit_status_.has_value(); }
  int exit_status() const { return exit_status_.value_or(0); }

  // The bytes of the texts of the documents held open.
  std::uint64_t held_bytes() const { return held_bytes_; }
  // The bytes of what the server knows of the sources beyond their texts.
  std::uint64_t index_bytes() const { return workspace_.held_bytes(); }

 private:
  struct Document : OpenDocument {
    std::optional<std::string> base;  // the path of the base of the last check
  };

  void HandleMessage(Json message);
  void HandleRequest(Incoming& request);
  void HandleNotification(Incoming& notification);
  OrderedJson Initialize(const Json& params);
  void Initialized();
  // Both take the texts out of `params`, so that a text is held once.
  void DidOpen(Json& params);
  void DidChange(Json& params);
  void DidClose(const Json& params);
  void DidSave(const Json& params);
  void DidChangeWatchedFiles(const Json& params);

  // Checks the document and publishes its diagnostics.
  void CheckAndPublish(Document& document);
  // Checks every open document whose base is at `path`.
  void CheckTranslationsOf(const std::string& path);
  OrderedJson Diagnostic(const CheckFinding& finding, const Document& document,
                         const std::optional<CheckedPlace>& declaration);
  // The editor's range at `place`: the character there, or the place alone at a line's end.
  OrderedJson RangeOf(const CheckedPlace& place);
  // The text of the file `path` for positions: open, or on disk (cached for one publication).
  const std::string* TextForPlaces(const std::string& path);
  // The walks over a text that find the places of one publication: the findings come in the
  // order of their lines, so each walk goes on from the place before, once over the text in all.
  struct Walks {
    Walks(std::string_view text, LineModel model, PositionEncoding encoding)
        : checker(text, model), editor(text, encoding) {}
    CheckerPlaces checker;
    EditorPositions editor;
  };

  void Send(const OrderedJson& message);
  void Log(int type, std::string_view text);
  void End(int status);

  const std::string* OpenText(const std::string& path) override;
  // What the handlers of requests are given.
  Workspace& workspace() override { return workspace_; }
  PositionEncoding encoding() const override { return encoding_; }
  const Json* client_capabilities() const override { return &client_capabilities_; }
  const OpenDocument* DocumentOf(const Json& params) override;
  const OpenDocument* DocumentAt(const std::string& path) override;
  void Notify(std::string_view method, OrderedJson params) override;

  SourceChecker& checker_;
  MessageWriter& out_;
  std::string version_;
  bool initialized_ = false;
  bool shut_down_ = false;
  bool watch_files_ = false;
  bool told_budget_ = false;
  PositionEncoding encoding_ = PositionEncoding::kUtf16;
  Json client_capabilities_ = Json::object();
  std::map<std::string, Document> documents_;  // by URI
  Workspace workspace_;
  std::uint64_t held_bytes_ = 0;
  std::int64_t next_request_id_ = 1;
  std::map<std::string, std::optional<std::string>> file_texts_;  // for one publication
  std::map<std::pair<std::string, LineModel>, Walks> walks_;      // for one publication
  std::optional<int> exit_status_;
};

// Serves the messages of `input` until the exit notification, the end of the input or a fault
// of the stream; returns the exit status: 0 after shutdown, else 1. A message longer than
// `limit` ends the server, after it said so (window/logMessage), without reading it.
int Serve(ByteSource& input, MessageWriter& out, SourceChecker& checker, WorkspaceFiles& files,
          std::string_view version, std::uint64_t limit = kMessageLimit);

}  // namespace mivota::lsp
