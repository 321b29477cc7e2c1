// The lsp_framing fuzz target: bytes read by the language server as the messages of a client.
#pragma once

#include <string>
#include <string_view>

namespace mivota::fuzz {

// Serves `bytes` as the input of the language server, over a checker that finds nothing, once in
// one block and once in blocks cut at places that depend on the input. Returns "" when the
// outcome is consistent, else what is wrong:
//  - the blocks change nothing: the same messages written, the same exit status;
//  - every message written is framed by its exact length and is a JSON-RPC 2.0 object;
//  - the status is 0 or 1, and 0 only after a shutdown request was answered;
//  - the bytes as one body are read as nlohmann::json::parse reads them: the same JSON texts
//    accepted, with the same values, but those beyond the limits of values and nesting, and a
//    body with a 0x00 byte, which the library takes for the end of its input (it is refused).
std::string CheckLspFraming(std::string_view bytes);

// The last point alone, for a body: "" when the two readings agree, else how they differ.
std::string CheckBodyAsTheLibraryParsesIt(std::string_view body);

}  // namespace mivota::fuzz
