# The navigation and new-window policy and the links into the app, with its own URL parser and the
# generated Unicode lower-case table (scripts/unicode/gen_lower_table.py).
target_sources(shell_portable PRIVATE
  policy.cpp policy.h
  app_link.cpp app_link.h
  external_link.cpp external_link.h
  url.cpp url.h
  unicode_lower.cpp unicode_lower.h unicode_lower_data.inc)
