# Installs the desktop game (component "game"): the program, its menu entry, hicolor icons
# painted by the game's own art, AppStream metainfo whose screenshot the headless program
# takes, the man page, the changelog and the copyright file. The font is the system's
# (fonts-dejavu-core, found through fontconfig), so the program needs nothing from this tree
# once installed. The menu entry names the installed program, so it is written for this prefix.
include(GNUInstallDirs)
set(BP_APP_ID com.blockpuzzle.game)
set(BP_WEBSITE "https://blockpuzzle.example" CACHE STRING
    "The game's website: the metainfo's home page, whose screenshots/ serves the screenshot")
set(BP_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(out ${CMAKE_BINARY_DIR}/desktop)
# Debian keeps games in /usr/games (its policy; its users' PATH has it); elsewhere in bin.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(BP_GAME_BINDIR games)
else()
    set(BP_GAME_BINDIR ${CMAKE_INSTALL_BINDIR})
endif()
set(BP_GAME_PATH ${CMAKE_INSTALL_PREFIX}/${BP_GAME_BINDIR}/blockpuzzle)

# A version without its changelog entry would ship last version's notes.
file(STRINGS packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^blockpuzzle \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}")
endif()

foreach(size ${BP_ICON_SIZES})
    list(APPEND icons ${out}/icons/icon-${size}.png)
endforeach()
add_custom_command(OUTPUT ${icons}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/icons
    COMMAND paint_web_icons ${out}/icons ${BP_ICON_SIZES}
    DEPENDS paint_web_icons VERBATIM)

# A round in progress, the same one every time: the built-in player on a fixed seed, drawn
# offscreen at the canvas's size.
set(BP_SCREENSHOT_NAME round.png)
set(BP_SCREENSHOT_WIDTH 1080)
set(BP_SCREENSHOT_HEIGHT 1920)
set(screenshot ${out}/screenshots/${BP_SCREENSHOT_NAME})
add_custom_command(OUTPUT ${screenshot}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out}/screenshot-data
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/screenshots
    COMMAND ${CMAKE_COMMAND} -E env ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
            $<TARGET_FILE:blockpuzzle> --headless --autoplay --seed 7 --frames 1800
            --data-dir ${out}/screenshot-data --log ${out}/screenshot.log --screenshot ${screenshot}
    DEPENDS blockpuzzle VERBATIM)

configure_file(packaging/${BP_APP_ID}.desktop.in ${out}/${BP_APP_ID}.desktop @ONLY)
configure_file(packaging/${BP_APP_ID}.metainfo.xml.in ${out}/${BP_APP_ID}.metainfo.xml @ONLY)
set(VERSION ${PROJECT_VERSION})
configure_file(packaging/blockpuzzle.6 ${out}/blockpuzzle.6 @ONLY)
configure_file(packaging/changelog ${out}/changelog COPYONLY)
foreach(page blockpuzzle.6 changelog)
    add_custom_command(OUTPUT ${out}/${page}.gz
        COMMAND gzip -9nfk ${out}/${page}
        DEPENDS ${out}/${page} VERBATIM)
endforeach()
add_custom_target(desktop_files ALL
    DEPENDS ${icons} ${screenshot} ${out}/blockpuzzle.6.gz ${out}/changelog.gz)

install(TARGETS blockpuzzle RUNTIME DESTINATION ${BP_GAME_BINDIR} COMPONENT game)
install(FILES ${out}/${BP_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT game)
install(FILES ${out}/${BP_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT game)
foreach(size ${BP_ICON_SIZES})
    install(FILES ${out}/icons/icon-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${BP_APP_ID}.png COMPONENT game)
endforeach()
install(FILES ${out}/blockpuzzle.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES packaging/copyright ${out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/blockpuzzle COMPONENT game)
