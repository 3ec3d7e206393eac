// Writes the page of the browser test of the Badging API script: the page
// bridge's stand-in recording what is posted, then the script as the host
// installs it, then the cases (badge_cases.js).
//
//   badge_page_writer DIR   writes DIR/badge.html

#include <fstream>
#include <iostream>
#include <string>

#include "webview2/bridge/app_badge.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: badge_page_writer DIR\n";
    return 2;
  }
  std::ofstream out(std::string(argv[1]) + "/badge.html", std::ios::binary);
  out << "<!doctype html><meta charset=utf-8><pre id=result></pre>\n"
      << "<script>window.posted=[];window.external={invoke:s=>window.posted.push(JSON.parse(s))};</script>\n"
      << "<script>" << webview2::kAppBadgeScript << "</script>\n"
      << "<script>window.badgeScript="
      << "String.raw`" << webview2::kAppBadgeScript << "`;</script>\n"
      << "<script src=badge_cases.js></script>\n";
  return out.flush() ? 0 : 1;
}
