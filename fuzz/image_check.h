// Whether a language file image says what the language record it was built from says.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "langdata/record.h"

namespace mivota::fuzz {

// Compares `image` with `record`: the header bytes, one index entry per occupied slot in slot
// order with the slot's Id and the length of its text, offsets chained from 0 to the end of the
// image, and each entry's bytes in the text area equal to the slot's text. Then the image parsed
// by ReadLanguageFile: accepted, every header field and room byte, one entry per occupied slot
// with its Id, Offset, Length, text and key texts (cut at the 0x00 bytes), and Find of every
// string number. Returns "" when they agree, else what differs first. Every fuzz target that
// holds an image and its record calls this.
std::string CheckImageAgreesWithRecord(std::span<const std::uint8_t> image,
                                       const LanguageRecord& record);

}  // namespace mivota::fuzz
