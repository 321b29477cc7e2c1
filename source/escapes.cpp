#include "source/escapes.h"

namespace mivota {

Str255 ExpandEscapes(std::string_view text) {
  Str255 result;
  ExpandEscapes(text, result);
  return result;
}

void ExpandEscapes(std::string_view text, Str255& result) {
  // A byte that would make the result longer than 255 bytes is dropped, so a full result takes
  // nothing more.
  char* const room = result.data();
  std::size_t size = result.size();
  for (std::size_t i = 0; i < text.size() && size < Str255::kCapacity;) {
    const EscapeStep step = ExpandStep(text, i);
    if (step.produced != 0) room[size++] = static_cast<char>(step.produced);
    i += step.used;
  }
  result.SetLength(size);
}

}  // namespace mivota
