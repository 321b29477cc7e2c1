// textDocument/prepareRename and textDocument/rename: a string's number N renumbered M in every
// source of the program that the server knows of (the open documents and the sources of the
// workspace folders with the same PROGNAME): its text and key lines, its marks (memories,
// untranslated and review marks) and its obsolete lines, as one workspace edit, so that every
// language still pairs its string with the base's. Only the digits of each tag change; a zero in
// front goes with them ("012+" becomes "13+"). What the program that reads the language files
// calls string N is not changed: the server says so before the rename, and in the edit's
// annotation where the client shows one.
//
// prepareRename takes a cursor on a number (or right after it) and refuses any other place; the
// rename refuses a new number that is no number from 1 to 500 and one that some source of the
// program uses already, in any line or mark (an obsolete one included), naming where.
#include <algorithm>
#include <string>

#include "langdata/record.h"
#include "textutil/cp437.h"
#include "tools/lsp/features.h"
#include "tools/lsp/json_rpc.h"
#include "tools/lsp/uri.h"

namespace mivota::lsp {
namespace {

constexpr int kLogInfo = 3;  // window/showMessage's type Info

// The numbered line under the cursor: on its digits, or right after them.
struct Target {
  const SourceIndex* source = nullptr;
  const IndexedString* string = nullptr;
  const NumberedLine* line = nullptr;
};

std::variant<Target, RequestError> TargetOf(RequestContext& context, const Json& params) {
  const std::optional<RequestContext::At> at = context.AtPosition(params);
  if (!at) return RequestError{kInvalidParams, "no open document at that place"};
  const IndexedString* string = at->source->StringAtLine(at->place.line);
  if (string != nullptr) {
    for (const NumberedLine& line : string->lines) {
      if (line.line == at->place.line && at->place.column >= line.column &&
          at->place.column <= line.column + line.digits) {
        return Target{at->source, string, &line};
      }
    }
  }
  return RequestError{kRequestFailed,
                      "only the number of a string can be renamed: place the cursor on the "
                      "number of a string line, a mark or an obsolete line (1 to " +
                          std::to_string(kMaxStringNumber) + ")"};
}

std::string NameOf(const SourceIndex& source) {
  const std::size_t slash = source.path().rfind('/');
  return slash == std::string::npos ? source.path() : source.path().substr(slash + 1);
}

// What the rename does not do, in the words the editor shows.
std::string NotChanged(std::uint16_t number) {
  return "the program's own references to string " + std::to_string(number) +
         " are not changed: renumber them in its code";
}

// The sources of the program that have string `number`, by path.
std::vector<Workspace::Occurrence> Occurrences(RequestContext& context, const Target& target) {
  return context.workspace().SameString(*target.source, target.string->number);
}

std::string SourcesSaid(const std::vector<Workspace::Occurrence>& occurrences) {
  std::string names;
  for (const Workspace::Occurrence& o : occurrences) {
    names += (names.empty() ? "" : ", ") + NameOf(*o.source);
  }
  return names;
}

// The new number the client asks for: decimal digits, 1 to 500, spaces around them allowed.
std::optional<std::uint16_t> NewNumber(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty() || name.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > kMaxStringNumber) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Reads the files of the program again, and looks through the folders again: a file changed on
// disk since the index read it (by `mivota update` in a shell, where the editor reports no changed
// files) would get its edits at the wrong places, and a new one would be left out. The open
// documents are the editor's texts, which are never stale.
void ReadAgain(RequestContext& context, const SourceIndex& source) {
  std::vector<std::string> files;
  for (const SourceIndex* s : context.workspace().Program(source)) {
    if (context.DocumentAt(s->path()) == nullptr) files.push_back(s->path());
  }
  for (const std::string& path : files) context.workspace().FileChanged(path);
}

bool Offered(RequestContext& context, std::initializer_list<std::string_view> names) {
  const Json* client = context.client_capabilities();
  return client != nullptr && TrueAt(*client, names);
}

}  // namespace

RequestResult PrepareRename(RequestContext& context, const Json& params) {
  std::variant<Target, RequestError> found = TargetOf(context, params);
  if (RequestError* error = std::get_if<RequestError>(&found)) return *error;
  const Target& target = std::get<Target>(found);
  const std::uint16_t number = target.string->number;
  context.Notify("window/showMessage", {{"type", kLogInfo},
                                        {"message", "Renumbering string " + std::to_string(number) +
                                                        " changes its lines and marks in " +
                                                        SourcesSaid(Occurrences(context, target)) +
                                                        "; " + NotChanged(number) + "."}});
  return OrderedJson{{"range", context.NumberRange(*target.source, *target.line)},
                     {"placeholder", std::to_string(number)}};
}

RequestResult Rename(RequestContext& context, const Json& params) {
  std::variant<Target, RequestError> found = TargetOf(context, params);
  if (RequestError* error = std::get_if<RequestError>(&found)) return *error;
  const Target& target = std::get<Target>(found);  // of an open document, which stays
  const std::uint16_t number = target.string->number;
  ReadAgain(context, *target.source);
  const std::string* asked = StringAt(params, {"newName"});
  const std::optional<std::uint16_t> renamed = asked ? NewNumber(*asked) : std::nullopt;
  if (!renamed) {
    return RequestError{kInvalidParams, "'" + (asked ? *asked : std::string()) +
                                            "' is no string number: string numbers run from 1 "
                                            "to " +
                                            std::to_string(kMaxStringNumber)};
  }
  if (*renamed == number) {
    return RequestError{kInvalidParams,
                        "the string is number " + std::to_string(number) + " already"};
  }
  // A number in use anywhere in the program would join two strings into one.
  for (const SourceIndex* source : context.workspace().Program(*target.source)) {
    if (const IndexedString* used = source->Find(*renamed)) {
      return RequestError{kRequestFailed, "string " + std::to_string(*renamed) + " is in use in " +
                                              source->path() + " line " +
                                              std::to_string(used->lines.front().line) +
                                              ": choose a number that no language of the "
                                              "program has"};
    }
  }

  const std::string digits = std::to_string(*renamed);
  // Where the client shows annotations, each edit carries the one that says what is not changed.
  const Json* client = context.client_capabilities();
  const bool annotated = client != nullptr && Path(*client, {"workspace", "workspaceEdit",
                                                             "changeAnnotationSupport"}) != nullptr;
  const std::vector<Workspace::Occurrence> occurrences = Occurrences(context, target);
  OrderedJson document_changes = OrderedJson::array();
  OrderedJson changes = OrderedJson::object();
  for (const Workspace::Occurrence& o : occurrences) {
    OrderedJson edits = OrderedJson::array();
    for (const NumberedLine& line : o.string->lines) {
      OrderedJson edit = {{"range", context.NumberRange(*o.source, line)}, {"newText", digits}};
      if (annotated) edit["annotationId"] = "renumber";
      edits.push_back(std::move(edit));
    }
    const OpenDocument* open = context.DocumentAt(o.source->path());
    const std::string uri = open != nullptr ? open->uri : UriOfPath(o.source->path());
    OrderedJson version = open != nullptr ? OrderedJson(open->version) : OrderedJson(nullptr);
    document_changes.push_back(
        {{"textDocument", {{"uri", uri}, {"version", std::move(version)}}}, {"edits", edits}});
    changes[uri] = std::move(edits);
  }
  OrderedJson edit = OrderedJson::object();
  if (Offered(context, {"workspace", "workspaceEdit", "documentChanges"})) {
    edit["documentChanges"] = std::move(document_changes);
  } else {
    edit["changes"] = std::move(changes);
  }
  const std::string said = "String " + std::to_string(number) + " becomes " + digits + " in " +
                           SourcesSaid(occurrences) + "; " + NotChanged(number) + ".";
  if (annotated) {
    edit["changeAnnotations"] = {
        {"renumber",
         {{"label", "Renumber string " + std::to_string(number) + " as " + digits},
          {"needsConfirmation", false},
          {"description", said}}}};
  }
  // A client that asked nothing before the rename hears it now.
  if (!Offered(context, {"textDocument", "rename", "prepareSupport"})) {
    context.Notify("window/showMessage", {{"type", kLogInfo}, {"message", said}});
  }
  return edit;
}

}  // namespace mivota::lsp
