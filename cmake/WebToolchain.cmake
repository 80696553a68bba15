# Compiler settings of the browser build, with Debian's Emscripten (3.1.6, libc++ 13).
# Nothing here may download: no Emscripten ports (-sUSE_SDL=2 and the like).

# libc++ 13 has coroutines only as <experimental/coroutine> (platform/Coro.h hides where).
# Exceptions are off unless asked for; wasm exceptions need no threads.
add_compile_options(-fwasm-exceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions)
# No threads (they would need cross-origin isolation): background work runs inline.
add_compile_definitions(BP_NO_THREADS)

# nlohmann-json is header-only: take Debian's headers, without the rest of the host's
# include directory (its C library headers must not mix with Emscripten's).
find_path(BP_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include /usr/local/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(BP_HOST_INCLUDE ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${BP_HOST_INCLUDE})
file(CREATE_LINK ${BP_NLOHMANN_INCLUDE}/nlohmann ${BP_HOST_INCLUDE}/nlohmann SYMBOLIC)
add_library(web_host_headers INTERFACE)
target_include_directories(web_host_headers SYSTEM INTERFACE ${BP_HOST_INCLUDE})
