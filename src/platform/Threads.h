#pragma once

namespace eng {

// Whether the build may start threads. The browser build has none (no shared memory needed,
// every page works): what runs on a background thread elsewhere runs inline there.
#ifdef BP_NO_THREADS
inline constexpr bool kBackgroundThreads = false;
#else
inline constexpr bool kBackgroundThreads = true;
#endif

}  // namespace eng
