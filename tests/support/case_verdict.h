// Test support: the verdict on one run of a golden case file, shared by every runner of cases.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/case_file.h"

namespace mivota::test {

// The name of the test of a case file: "keywords/bad-tag.case" becomes "keywords_bad_tag".
std::string CaseTestName(const testing::TestParamInfo<std::string>& info);

// Compares the run `actual` of the case file at `path` (its text `text`, parsed as `golden`)
// with what the file expects. A case is named bad-* exactly when its run fails. With
// MIVOTA_UPDATE_CASES=1 in the environment a case that differs is rewritten from its run
// instead, for review with git diff; otherwise the failure shows the difference as case text
// and the bytes around the first difference of each part.
void JudgeCaseRun(const std::string& path, std::string_view text, const GoldenCase& golden,
                  const CaseRun& actual);

}  // namespace mivota::test
