# Installs the leaderboard server (component "leaderboard", a Debian package of its own): the
# program in sbin, its systemd unit and settings file, its man page, changelog and copyright
# file. The unit names the installed paths, so it is written for this prefix.
include(GNUInstallDirs)
set(LB_DEPLOY ${CMAKE_CURRENT_LIST_DIR}/../deploy)
set(LB_OUT ${CMAKE_CURRENT_BINARY_DIR}/deploy)
set(LB_DEFAULTS ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default/blockpuzzle-leaderboard)

file(READ ${LB_DEPLOY}/blockpuzzle-leaderboard.service LB_UNIT)
string(REPLACE "/usr/sbin/" "${CMAKE_INSTALL_FULL_SBINDIR}/" LB_UNIT "${LB_UNIT}")
string(REPLACE "/etc/default/blockpuzzle-leaderboard" "${LB_DEFAULTS}" LB_UNIT "${LB_UNIT}")
file(CONFIGURE OUTPUT ${LB_OUT}/blockpuzzle-leaderboard.service CONTENT "${LB_UNIT}" @ONLY)
# dpkg keeps an administrator's changes to the settings file across upgrades.
file(CONFIGURE OUTPUT ${LB_OUT}/conffiles CONTENT "${LB_DEFAULTS}\n")

set(VERSION ${PROJECT_VERSION})
configure_file(${LB_DEPLOY}/blockpuzzle-leaderboard.8 ${LB_OUT}/blockpuzzle-leaderboard.8 @ONLY)
configure_file(${LB_DEPLOY}/changelog ${LB_OUT}/changelog COPYONLY)
foreach(page blockpuzzle-leaderboard.8 changelog)
    add_custom_command(OUTPUT ${LB_OUT}/${page}.gz
        COMMAND gzip -9nfk ${LB_OUT}/${page}
        DEPENDS ${LB_OUT}/${page} VERBATIM)
endforeach()
add_custom_target(leaderboard_files ALL
    DEPENDS ${LB_OUT}/blockpuzzle-leaderboard.8.gz ${LB_OUT}/changelog.gz)

install(TARGETS blockpuzzle-leaderboard RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR}
        COMPONENT leaderboard)
install(FILES ${LB_OUT}/blockpuzzle-leaderboard.service DESTINATION lib/systemd/system
        COMPONENT leaderboard)
install(FILES ${LB_DEPLOY}/blockpuzzle-leaderboard.default
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME blockpuzzle-leaderboard
        COMPONENT leaderboard)
install(FILES ${LB_OUT}/blockpuzzle-leaderboard.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8
        COMPONENT leaderboard)
install(FILES ${LB_DEPLOY}/copyright ${LB_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/blockpuzzle-leaderboard COMPONENT leaderboard)

# What the server's Debian package adds (cmake/Package.cmake): maintainer scripts, conffiles.
set(LB_DEBIAN_CONTROL_EXTRA ${LB_DEPLOY}/debian/postinst ${LB_DEPLOY}/debian/prerm
    ${LB_DEPLOY}/debian/postrm ${LB_OUT}/conffiles CACHE INTERNAL "")
