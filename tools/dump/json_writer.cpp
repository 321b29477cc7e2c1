// The JSON form of a language file.
#include <nlohmann/json.hpp>
#include <string>

#include "langdata/layout.h"
#include "source/keywords.h"
#include "textutil/cp437.h"
#include "tools/dump/source_writer.h"

namespace mivota::dump {
namespace {

using Json = nlohmann::ordered_json;

// Decoding matters for the final dump call, which by default throws on a string that is not valid
// UTF-8.
std::string Characters(std::string_view bytes) {
  std::string utf8;
  for (const char c : bytes) AppendUtf8(utf8, Cp437ToUnicode(static_cast<unsigned char>(c)));
  return utf8;
}

// Two digits a byte, high half first: 0x1A becomes "1a".
std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t u : bytes) {
    hex += kDigits[u >> 4];
    hex += kDigits[u & 15];
  }
  return hex;
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// {"text": "...", "hex": "..."}: the bytes as code page 437 characters and in hex.
Json Text(std::span<const std::uint8_t> bytes) {
  const std::string_view chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return {{"text", Characters(chars)}, {"hex", Hex(bytes)}};
}
Json Text(std::string_view bytes) { return Text(Bytes(bytes)); }

// "progName" for the field ProgName.
std::string MemberName(std::string_view field_name) {
  std::string name(field_name);
  // Needs a non-empty name that starts with A to Z, since the shift is applied unchecked.
  name[0] = static_cast<char>(name[0] - 'A' + 'a');
  return name;
}

}  // namespace

// Keyword fields and the signature are read from `image`, but version, count and entries from
// `file`, so both must describe the same bytes. The ordered JSON type keeps members in the order
// they are added here.
std::string WriteJson(const LanguageFile& file, std::span<const std::uint8_t> image,
                      const std::vector<std::string>& differences) {
  const LanguageFileHeader& h = file.header();
  Json header;
  header["signature"] = Text(image.subspan(kHeaderSignature.offset, kHeaderSignature.size));
  header["version"] = h.Version;
  // The keyword fields, each as the bytes of the header hold it.
  for (const KeywordInfo& keyword : kKeywords) {
    const auto field = image.subspan(keyword.field.offset, keyword.field.size);
    if (keyword.counted()) {
      // The first byte is the length and the rest is the room. A length of 3 in a 9-byte field
      // gives a 3-byte value and all 8 room bytes in hex, so bytes beyond the length still show.
      // The length must not exceed the room, as first() requires.
      const auto room = field.subspan(1);
      header[MemberName(keyword.field_name)] = {
          {"length", field[0]}, {"value", Text(room.first(field[0]))}, {"room", Hex(room)}};
    } else {
      header[MemberName(keyword.field_name)] = Text(field);
    }
  }
  header["count"] = h.Count;

  // An explicit array prints as [] when there are no entries; a default Json would print as null.
  Json entries = Json::array();
  for (const LanguageFileEntry& e : file.entries()) {
    Json keys = Json::array();
    for (const std::string& key : e.KeyTexts) keys.push_back(Text(key));
    // KeyTexts and LineText are the separate pieces that WriteSource turns back into source lines;
    // "stored" gives the entry's Text beside them.
    entries.push_back({{"id", e.Id},
                       {"offset", e.Offset},
                       {"length", e.Length},
                       {"keys", std::move(keys)},
                       {"text", Text(e.LineText)},
                       {"stored", Text(e.Text)}});
  }
  const Json document = {{"header", std::move(header)},
                         {"entries", std::move(entries)},
                         {"exact", differences.empty()},
                         {"differences", differences}};
  return document.dump(2) + "\n";
}

}  // namespace mivota::dump
