// file: URIs of documents and the paths they name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mivota::lsp {

// The path of a file: URI ("file:///home/a/ENGLISH.TXT", "file://localhost/..."), its %XX
// escapes decoded; nothing for a URI of another scheme or host, or one whose path holds a NUL.
std::optional<std::string> PathOfUri(std::string_view uri);

// The file: URI of the absolute `path`: every byte but the unreserved ones and '/' as %XX.
std::string UriOfPath(std::string_view path);

}  // namespace mivota::lsp
