// tarnwick-policy: prints "allow" or "refuse" for each URL on standard input,
// one answer per line, in order, as the shell's navigation policy decides.
// A line is everything up to a line feed, any other byte included: a carriage
// return before the line feed is part of the URL (and makes it refused).
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "shell/policy.h"

namespace {

bool answer(const std::string& line) {
  const char* text = tarnwick::allowedNavigation(line) ? "allow\n" : "refuse\n";
  return std::fputs(text, stdout) >= 0;
}

}  // namespace

int main() {
#ifdef _WIN32
  // Text mode would drop the carriage returns that belong to the URLs and
  // write CR LF line ends.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string line;
  bool pending = false;  // bytes read since the last line feed
  bool writeFailed = false;
  for (int c; !writeFailed && (c = std::getchar()) != EOF;) {
    if (c == '\n') {
      writeFailed = !answer(line);
      line.clear();
      pending = false;
    } else {
      line += static_cast<char>(c);
      pending = true;
    }
  }
  // A last line without a line feed is still a line.
  if (pending && !writeFailed) writeFailed = !answer(line);
  if (std::ferror(stdin)) {
    std::fputs("tarnwick-policy: cannot read standard input\n", stderr);
    return 1;
  }
  if (writeFailed || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("tarnwick-policy: cannot write standard output\n", stderr);
    return 1;
  }
  return 0;
}
