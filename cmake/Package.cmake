# `make package`: a Debian package for the game and one for the leaderboard server, by CPack
# from the install rules' components. Their library dependencies come from dpkg-shlibdeps.
set(BP_MAINTAINER "The Block Puzzle developers <developers@blockpuzzle.example>" CACHE STRING
    "The packages' maintainer, as Debian writes it: a name and an address")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME blockpuzzle)
set(CPACK_PACKAGE_VENDOR "The Block Puzzle developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${BP_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game leaderboard)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BP_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME blockpuzzle)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS fonts-dejavu-core)
set(CPACK_COMPONENT_GAME_DESCRIPTION
    "block puzzle: drag pieces onto the board, clear full lines\n\
Three pieces lie in a tray under an 8 x 8 board. Drag them onto the board:\n\
every row and every column that a piece fills is cleared, and clearing\n\
several at once scores a combo. One piece can be parked beside the tray,\n\
and in rotate mode a tap turns a piece. Points fill a level gauge with\n\
chests that pay keys; a round left mid-way comes back as it was, and scores\n\
can go to a leaderboard server of your own (blockpuzzle-leaderboard).")

set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_NAME blockpuzzle-leaderboard)
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_SECTION games)
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_SUGGESTS redis-server)
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_CONTROL_EXTRA ${LB_DEBIAN_CONTROL_EXTRA})
set(CPACK_COMPONENT_LEADERBOARD_DESCRIPTION
    "shared leaderboard server for the Block Puzzle game\n\
An HTTP server that keeps the all-time scores of the game's players: anonymous\n\
sign-ups with a token only their player holds, score writes and reads, and the\n\
top of each leaderboard. It keeps them in an SQLite file, or in Redis for any\n\
number of servers sharing one leaderboard. It comes with a hardened systemd\n\
service, which is not started until an administrator enables it.")

# CPack would otherwise build every target (tests, benchmarks) before it installs; `make
# package` builds what the packages ship first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
