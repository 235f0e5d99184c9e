# Sourced by scripts/test --sanitize, scripts/test --tsan and scripts/fuzz: how the sanitizer
# runtimes of an instrumented build report. Every report ends the program with a failure.
sanitizers=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:halt_on_error=1:exitcode=86
export LSAN_OPTIONS=suppressions=$sanitizers/lsan.supp:print_suppressions=0:exitcode=86
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$sanitizers/ubsan.supp
export TSAN_OPTIONS=suppressions=$sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1:exitcode=86
