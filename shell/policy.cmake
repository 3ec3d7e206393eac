target_sources(shell_portable PRIVATE policy.cpp policy.h)
