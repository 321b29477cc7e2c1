// Shows each language file named on the command line: its program and language, its number of
// entries and the text of its string 1 (a byte beyond ASCII as \xHH).
#include <cstdio>
#include <string>
#include <string_view>

#include <mivota/langfile.h>

std::string Shown(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    mivota::LanguageFile file;
    if (auto error = mivota::ReadLanguageFile(std::string(argv[i]), file)) {
      std::fprintf(stderr, "%s: at byte %zu: %s\n", argv[i], error->offset, error->message.c_str());
      status = 1;
      continue;
    }
    const std::string prog = Shown(file.header().ProgName.view());
    const std::string lang = Shown(file.header().LangId.view());
    const mivota::LanguageFileEntry* first = file.Find(1);
    const std::string text = first ? Shown(first->LineText) : "";
    std::printf("%s.%s: %zu entries, string 1 \"%s\"\n", prog.c_str(), lang.c_str(),
                file.entries().size(), text.c_str());
  }
  return status;
}
