# The browser build's programs, from one set of compiled objects (engine, game, app):
#   blockpuzzle-web  the page's script and wasm, with the web backend (build/web/)
#   web_tests        the game-logic tests, run under Node (one file: Node loads a separate
#                    .wasm badly)
set(BP_WEB_DIR ${CMAKE_BINARY_DIR}/page CACHE PATH "Where the page is assembled")
set(BP_NODE_MODULES ${CMAKE_SOURCE_DIR}/node_modules)

# The AES library, bundled into one script that runs before the program (it sets bpAes).
set(BP_AES_BUNDLE ${CMAKE_BINARY_DIR}/aes-bundle.js)
add_custom_command(OUTPUT ${BP_AES_BUNDLE}
    COMMAND ${BP_NODE_MODULES}/.bin/esbuild ${CMAKE_SOURCE_DIR}/src/platform/web/aes_entry.mjs
            --bundle --format=iife --minify --target=es2020 --log-level=warning
            --outfile=${BP_AES_BUNDLE}
    DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/web/aes_entry.mjs ${CMAKE_SOURCE_DIR}/package-lock.json
    COMMENT "Bundling the AES library")
add_custom_target(aes_bundle DEPENDS ${BP_AES_BUNDLE})
set(BP_PRE_JS "SHELL:--pre-js ${BP_AES_BUNDLE}")
set(BP_CANVAS_JS ${CMAKE_SOURCE_DIR}/src/platform/web/web_canvas.js)
set(BP_TEXT_JS ${CMAKE_SOURCE_DIR}/src/platform/web/web_text.js)

file(GLOB WEB_BACKEND_SOURCES CONFIGURE_DEPENDS src/platform/web/*.cpp)
list(REMOVE_ITEM WEB_BACKEND_SOURCES ${CMAKE_SOURCE_DIR}/src/platform/web/WebCrypto.cpp)
add_library(webbackend STATIC ${WEB_BACKEND_SOURCES} src/platform/openal/OpenAlAudio.cpp)
target_link_libraries(webbackend PUBLIC engine art)

add_executable(blockpuzzle-web src/app/main.cpp)
target_compile_definitions(blockpuzzle-web PRIVATE BP_WEB)
target_link_libraries(blockpuzzle-web PRIVATE app webbackend)
add_dependencies(blockpuzzle-web aes_bundle)
set_target_properties(blockpuzzle-web PROPERTIES OUTPUT_NAME blockpuzzle SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${BP_WEB_DIR})
set_property(TARGET blockpuzzle-web APPEND PROPERTY LINK_DEPENDS ${BP_AES_BUNDLE} ${BP_CANVAS_JS}
             ${BP_TEXT_JS})
target_link_options(blockpuzzle-web PRIVATE ${BP_PRE_JS} "SHELL:--pre-js ${BP_CANVAS_JS}"
    "SHELL:--pre-js ${BP_TEXT_JS}" -lopenal
    -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0
    -sFETCH=1 -sFETCH_SUPPORT_INDEXEDDB=0
    -sEXPORTED_RUNTIME_METHODS=callMain,UTF8ToString)

# Googletest from Debian's sources, compiled with Emscripten.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The tests that need neither SDL nor a child process.
set(WEB_TEST_NAMES
    ad_scheduler_test analytics_test audio_manager_test
    board_geometry_test catalogue_test counters_test crypto_test engine_destroy_test
    engine_frame_test engine_input_test engine_lifecycle_test engine_random_log_test
    engine_scene_test engine_tasks_test engine_time_test engine_transform_test
    engine_widgets_test gblock_test ingame_test int2darray_test key_play_test key_round_test
    leaderboard_screen_test motion_test
    online_fetch_test options_test piece_test reward_slider_test round_test
    save_manager_test screens_test services_platform_test start_menu_test
    synth_slices_test round_scene_test deal_stream_test
    rules/shape_test rules/round_rules_test rules/record_test)
list(TRANSFORM WEB_TEST_NAMES PREPEND ${CMAKE_SOURCE_DIR}/tests/ OUTPUT_VARIABLE WEB_TEST_SOURCES)
list(TRANSFORM WEB_TEST_SOURCES APPEND .cpp)
add_executable(web_tests EXCLUDE_FROM_ALL ${WEB_TEST_SOURCES})
target_link_libraries(web_tests PRIVATE app gtest gtest_main)
target_include_directories(web_tests PRIVATE tests)
target_compile_definitions(web_tests PRIVATE BP_SCORE_KEY_HEX="${BP_SCORE_KEY_HEX}"
                           BP_SCORE_IV_HEX="${BP_SCORE_IV_HEX}")
add_dependencies(web_tests aes_bundle)
target_link_options(web_tests PRIVATE ${BP_PRE_JS} -sSINGLE_FILE=1 -sENVIRONMENT=node
    -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)

# The page around the program (build/web/): the shell, the font with its licence, the
# manifest with the icons the desktop build painted (BP_WEB_ICONS), and the service worker,
# whose file list and version (a hash of the files) are written in last.
set(BP_WEB_ICONS "" CACHE PATH "Folder with the icons tools/paint_web_icons paints")
set(BP_PAGE_SOURCE ${CMAKE_SOURCE_DIR}/src/platform/web/page)
find_file(BP_FONT_REGULAR DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_file(BP_FONT_BOLD DejaVuSans-Bold.ttf PATHS /usr/share/fonts/truetype/dejavu
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_file(BP_FONT_LICENSE copyright PATHS /usr/share/doc/fonts-dejavu-core
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(BP_PYFTSUBSET pyftsubset NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# The characters the game's texts and typed names use: Latin, punctuation, the euro sign.
set(BP_FONT_CHARACTERS "U+0020-007E,U+00A0-017F,U+2010-2027,U+2030-203A,U+20AC,U+2122,U+2190-2193")
set(BP_PAGE_FILES)
foreach(face REGULAR BOLD)
    get_filename_component(font_name ${BP_FONT_${face}} NAME)
    add_custom_command(OUTPUT ${BP_WEB_DIR}/${font_name}
        COMMAND ${BP_PYFTSUBSET} ${BP_FONT_${face}} --unicodes=${BP_FONT_CHARACTERS}
                --layout-features=kern,liga --output-file=${BP_WEB_DIR}/${font_name}
        DEPENDS ${BP_FONT_${face}} COMMENT "Fitting ${font_name} to the game's characters")
    list(APPEND BP_PAGE_FILES ${BP_WEB_DIR}/${font_name})
endforeach()
add_custom_command(OUTPUT ${BP_WEB_DIR}/DejaVu-LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${BP_FONT_LICENSE} ${BP_WEB_DIR}/DejaVu-LICENSE.txt
    DEPENDS ${BP_FONT_LICENSE})
list(APPEND BP_PAGE_FILES ${BP_WEB_DIR}/DejaVu-LICENSE.txt)
foreach(file manifest.webmanifest)
    add_custom_command(OUTPUT ${BP_WEB_DIR}/${file}
        COMMAND ${CMAKE_COMMAND} -E copy ${BP_PAGE_SOURCE}/${file} ${BP_WEB_DIR}/${file}
        DEPENDS ${BP_PAGE_SOURCE}/${file})
    list(APPEND BP_PAGE_FILES ${BP_WEB_DIR}/${file})
endforeach()
foreach(icon icon-192.png icon-512.png icon-maskable-512.png apple-touch-icon.png)
    add_custom_command(OUTPUT ${BP_WEB_DIR}/${icon}
        COMMAND ${CMAKE_COMMAND} -E copy ${BP_WEB_ICONS}/${icon} ${BP_WEB_DIR}/${icon}
        DEPENDS ${BP_WEB_ICONS}/${icon})
    list(APPEND BP_PAGE_FILES ${BP_WEB_DIR}/${icon})
endforeach()
# Last, the page and its service worker from their templates: the version (a hash of every
# other file and of the templates) goes into both, and the worker's list names every file.
add_custom_command(OUTPUT ${BP_WEB_DIR}/sw.js ${BP_WEB_DIR}/index.html
    COMMAND ${CMAKE_COMMAND} -DDIR=${BP_WEB_DIR} -DSOURCE=${BP_PAGE_SOURCE}
            -P ${CMAKE_SOURCE_DIR}/cmake/WebServiceWorker.cmake
    DEPENDS ${BP_PAGE_FILES} blockpuzzle-web ${BP_PAGE_SOURCE}/sw.js ${BP_PAGE_SOURCE}/index.html
            ${CMAKE_SOURCE_DIR}/cmake/WebServiceWorker.cmake
    COMMENT "Writing the page's version and the service worker's file list")
add_custom_target(page ALL DEPENDS ${BP_WEB_DIR}/sw.js ${BP_WEB_DIR}/index.html)

# The stored score's key and IV for the browser test, which decrypts what the page stored
# with an AES of its own. Kept beside the objects, never in the page.
file(WRITE ${CMAKE_BINARY_DIR}/score-key.json
     "{\"key\": \"${BP_SCORE_KEY_HEX}\", \"iv\": \"${BP_SCORE_IV_HEX}\"}\n")
