/*
 * Checks for a locale and runs mivotac on a pseudo-terminal, by way of ProgramIn and Run.
 */
#include "tests/support/terminal.h"

#include <locale.h>

#include "tests/support/process.h"

namespace mivota::test {

bool HasLocale(const char* name) {
  // Asks for LC_CTYPE alone, so the locale's other categories do not matter.
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  ::freelocale(locale);
  return true;
}

RunResult RunMivotacOnTerminal(const std::string& cwd, const std::vector<std::string>& args,
                               const std::vector<std::string>& env) {
  RunOptions options = ProgramIn(cwd, args);
  options.terminal = true;
  options.env = env;
  return Run(options);
}

}  // namespace mivota::test
