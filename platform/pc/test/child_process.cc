// Targets that still list this file in their sources get the launcher from here; those
// that link zelk_child_process do not list it.
#include "../../../tests/support/child_process.cc"
