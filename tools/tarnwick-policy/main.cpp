// tarnwick-policy: prints "allow" or "refuse" for each URL on standard input,
// one answer per line, in order, as the shell's navigation policy decides.
// A line is everything up to a line feed, any other byte included: a carriage
// return before the line feed is part of the URL (and makes it refused).
#include <cstdio>
#include <string>

#include "shell/policy/policy.h"
#include "tools/line_filter.h"

namespace {

bool answer(const std::string& line) {
  const char* text = tarnwick::allowedNavigation(line) ? "allow\n" : "refuse\n";
  return std::fputs(text, stdout) >= 0;
}

}  // namespace

int main() {
  return tarnwick::tools::runLineFilter("tarnwick-policy", answer);
}
