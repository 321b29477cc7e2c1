// Prints what a language file holds: `consumer_cpp FILE ID`, through the C++ API.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <mivota/langfile.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  mivota::LanguageFile file;
  // The result tests true on failure and then carries code, offset and message; `file` is used
  // only past this check.
  if (auto error = mivota::ReadLanguageFile(std::string(argv[1]), file)) {
    std::printf("error %d at byte %zu: %s\n", static_cast<int>(error->code), error->offset,
                error->message.c_str());
    return 1;
  }
  const mivota::LanguageFileHeader& header = file.header();
  // `%.*s` takes its precision as an int, hence the cast of each size.
  std::printf("%.*s.%.*s count %u entries %zu\n", static_cast<int>(header.ProgName.view().size()),
              header.ProgName.view().data(), static_cast<int>(header.LangId.view().size()),
              header.LangId.view().data(), static_cast<unsigned>(header.Count),
              file.entries().size());
  const auto id = static_cast<std::uint16_t>(std::atoi(argv[2]));
  // A null result means no entry for this number and gives exit status 1, the same as a file that
  // fails to read.
  const mivota::LanguageFileEntry* entry = file.Find(id);
  if (entry == nullptr) {
    // Prints the converted number, not the argument's text: "007" is reported as 7.
    std::printf("no string %u\n", static_cast<unsigned>(id));
    return 1;
  }
  std::printf("string %u: \"%s\"", static_cast<unsigned>(entry->Id), entry->LineText.c_str());
  for (const std::string& key : entry->KeyTexts) std::printf(" key \"%s\"", key.c_str());
  std::printf("\n");
  return 0;
}
