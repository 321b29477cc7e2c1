// The JSON form of a language file.
#include <cstdio>
#include <string>

#include "textutil/cp437.h"
#include "tools/dump/source_writer.h"

namespace mivota::dump {
namespace {

void Quoted(std::string& out, std::string_view utf8) {
  out += '"';
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string Characters(std::string_view bytes) {
  std::string utf8;
  for (const char c : bytes) AppendUtf8(utf8, Cp437ToUnicode(static_cast<unsigned char>(c)));
  return utf8;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    hex += kDigits[u >> 4];
    hex += kDigits[u & 15];
  }
  return hex;
}

// {"text": "...", "hex": "..."}
void Text(std::string& out, std::string_view bytes) {
  out += "{\"text\": ";
  Quoted(out, Characters(bytes));
  out += ", \"hex\": ";
  Quoted(out, Hex(bytes));
  out += '}';
}

template <std::size_t N>
void Counted(std::string& out, const char* name, const CountedField<N>& field) {
  out += "    \"";
  out += name;
  out += "\": {\"length\": " + std::to_string(field.length) + ", \"value\": ";
  Text(out, field.view());
  out += ", \"room\": ";
  Quoted(out, Hex({reinterpret_cast<const char*>(field.room.data()), N}));
  out += "},\n";
}

void OneByte(std::string& out, const char* name, std::uint8_t value) {
  out += "    \"";
  out += name;
  out += "\": ";
  const char byte = static_cast<char>(value);
  Text(out, {&byte, 1});
  out += ",\n";
}

}  // namespace

std::string WriteJson(const LanguageFile& file, const std::vector<std::string>& differences) {
  const LanguageFileHeader& h = file.header();
  std::string out = "{\n  \"header\": {\n    \"signature\": ";
  Text(out, {reinterpret_cast<const char*>(h.Signature.data()), h.Signature.size()});
  out += ",\n    \"version\": " + std::to_string(h.Version) + ",\n";
  Counted(out, "progName", h.ProgName);
  Counted(out, "langId", h.LangId);
  OneByte(out, "yesDef", h.YesDef);
  OneByte(out, "noDef", h.NoDef);
  OneByte(out, "stopDef", h.StopDef);
  OneByte(out, "yesNorm", h.YesNorm);
  OneByte(out, "noNorm", h.NoNorm);
  OneByte(out, "stopNorm", h.StopNorm);
  OneByte(out, "brackRight", h.BrackRight);
  OneByte(out, "brackLeft", h.BrackLeft);
  Counted(out, "enter", h.Enter);
  out += "    \"count\": " + std::to_string(h.Count) + "\n  },\n  \"entries\": [";
  const auto& entries = file.entries();
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const LanguageFileEntry& e = entries[k];
    out += k == 0 ? "\n" : ",\n";
    out += "    {\"id\": " + std::to_string(e.Id) + ", \"offset\": " + std::to_string(e.Offset) +
           ", \"length\": " + std::to_string(e.Length) + ",\n     \"keys\": [";
    for (std::size_t i = 0; i < e.KeyTexts.size(); ++i) {
      if (i != 0) out += ", ";
      Text(out, e.KeyTexts[i]);
    }
    out += "],\n     \"text\": ";
    Text(out, e.LineText);
    out += ",\n     \"stored\": ";
    Text(out, e.Text);
    out += "}";
  }
  out += entries.empty() ? "],\n" : "\n  ],\n";
  out += std::string("  \"exact\": ") + (differences.empty() ? "true" : "false") +
         ",\n  \"differences\": [";
  for (std::size_t i = 0; i < differences.size(); ++i) {
    out += i == 0 ? "\n    " : ",\n    ";
    Quoted(out, differences[i]);
  }
  out += differences.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

}  // namespace mivota::dump
