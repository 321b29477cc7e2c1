// Whether a language file image says what the language record it was built from says.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "langdata/record.h"

namespace mivota::fuzz {

// Compares `image` with `record`: the header bytes, one index entry per occupied slot in slot
// order with the slot's Id and the length of its text, offsets chained from 0 to the end of the
// image, and each entry's bytes in the text area equal to the slot's text. Returns "" when they
// agree, else what differs first. Every fuzz target that holds an image and its record calls this,
// so it is the one place where a parse of the image by the language file reader is compared with
// the record as well.
std::string CheckImageAgreesWithRecord(std::span<const std::uint8_t> image,
                                       const LanguageRecord& record);

}  // namespace mivota::fuzz
