#ifndef ZELKCORE_IMPL_LOCATION_H_
#define ZELKCORE_IMPL_LOCATION_H_

#include "rtc_base/location.h"

// Where an engine operation was carried from: its name and this file.
#define ENGINE_HERE(name) ::rtc::Location(name, "zelkcore_impl", __LINE__)

#endif  // ZELKCORE_IMPL_LOCATION_H_
