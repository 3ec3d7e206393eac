#pragma once

// The loop shared by the line tools: `answer` is asked about every line of
// standard input, in order. A line is everything up to a line feed, any other
// byte included (a carriage return before the line feed belongs to the line),
// and a last line without a line feed is still a line. Both streams are
// binary on Windows, where text mode would drop those carriage returns and
// write CR LF line ends.

#include <cstdio>
#include <functional>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace tarnwick::tools {

// Returns the process's exit status: 0, or 1 after saying on standard error
// (prefixed with `tool`) that a stream failed. `answer` returns false when it
// could not write.
inline int runLineFilter(const char* tool, const std::function<bool(const std::string&)>& answer) {
#ifdef _WIN32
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
  if (pending && !writeFailed) writeFailed = !answer(line);
  if (std::ferror(stdin)) {
    std::fprintf(stderr, "%s: cannot read standard input\n", tool);
    return 1;
  }
  if (writeFailed || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: cannot write standard output\n", tool);
    return 1;
  }
  return 0;
}

}  // namespace tarnwick::tools
