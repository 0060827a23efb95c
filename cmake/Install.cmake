# What `cmake --install` puts under a prefix, and the Debian package CPack makes from the same rules.
#
#   lib/libTalvorIOS.so.1.0.0, .so.1, .so   the plugin (run path $ORIGIN: the platform beside it)
#   lib/libTalvorPlatform.so.1.0.0, .so.1   the OS stand-in it needs, one copy per process
#   lib/talvor-ios/libTalvorDesktop*.so     the desktop backend and its modules, loaded on first use
#                                           and found from the platform library's own place
#   lib/talvor-ios/GameHost.app/            the demo application bundle, as the build assembles it
#   bin/GameHost                            a link to the bundle's executable
#   include/talvor-ios/                     TalvorIOS.h and TalvorIOSVersion.h
#   share/talvor-ios/csharp/TalvorIOS.cs    the C# binding's source
#   lib/pkgconfig/talvor-ios.pc, lib/cmake/TalvorIOS/
#
# Every run path is relative to $ORIGIN and the pkg-config and CMake files find the prefix from
# their own place, so an installed tree works wherever it is moved.
include(CMakePackageConfigHelpers)

set(TALVOR_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/talvor-ios)

install(TARGETS TalvorIOS TalvorPlatform EXPORT TalvorIOSTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/plugin/include/TalvorIOS.h
    ${TALVOR_GENERATED_INCLUDE_DIR}/TalvorIOSVersion.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/talvor-ios)
install(FILES ${CMAKE_SOURCE_DIR}/bindings/csharp/TalvorIOS.cs
    DESTINATION ${CMAKE_INSTALL_DATADIR}/talvor-ios/csharp)

if(TARGET TalvorDesktop)
    set(modules TalvorDesktop TalvorDesktopWeb TalvorDesktopSound)
    if(TARGET TalvorDesktopCamera)
        list(APPEND modules TalvorDesktopCamera)
    endif()
    install(TARGETS ${modules} LIBRARY DESTINATION ${TALVOR_MODULE_DIR})
endif()

# The bundle is self-contained (its Frameworks folder holds its own plugin, platform and modules),
# as the build assembles it and as a person edits and runs it.
if(TARGET GameHost)
    install(DIRECTORY ${TALVOR_APP_DIR} DESTINATION ${TALVOR_MODULE_DIR} USE_SOURCE_PERMISSIONS)
    file(RELATIVE_PATH to_host /${CMAKE_INSTALL_BINDIR}
        /${TALVOR_MODULE_DIR}/GameHost.app/GameHost)
    # Copied as files, so `--strip` (and the Debian package) strips the bundle's programs here.
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            file(GLOB_RECURSE bundle LIST_DIRECTORIES false
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TALVOR_MODULE_DIR}/GameHost.app/*\")
            foreach(file \${bundle})
                file(READ \"\${file}\" magic LIMIT 4 HEX)
                if(magic STREQUAL \"7f454c46\" AND NOT IS_SYMLINK \"\${file}\")
                    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${file}\")
                endif()
            endforeach()
        endif()
        set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(MAKE_DIRECTORY \"\${bin}\")
        message(STATUS \"Installing: \${bin}/GameHost -> ${to_host}\")
        file(CREATE_LINK \"${to_host}\" \"\${bin}/GameHost\" SYMBOLIC)")
endif()

# pkg-config: the prefix from the .pc file's own folder.
set(TALVOR_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH TALVOR_PC_TO_PREFIX /${TALVOR_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" TALVOR_PC_TO_PREFIX "${TALVOR_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/talvor-ios.pc.in
    ${CMAKE_BINARY_DIR}/talvor-ios.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/talvor-ios.pc DESTINATION ${TALVOR_PKGCONFIG_DIR})

# The CMake package: find_package(TalvorIOS) -> TalvorIOS::TalvorIOS. Same major version only.
set(TALVOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TalvorIOS)
install(EXPORT TalvorIOSTargets NAMESPACE TalvorIOS:: DESTINATION ${TALVOR_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/TalvorIOSConfig.cmake.in
    ${CMAKE_BINARY_DIR}/TalvorIOSConfig.cmake INSTALL_DESTINATION ${TALVOR_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TalvorIOSConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TalvorIOSConfig.cmake
    ${CMAKE_BINARY_DIR}/TalvorIOSConfigVersion.cmake DESTINATION ${TALVOR_CMAKE_DIR})

# The Debian package: talvor-ios_<version>_amd64.deb, its dependencies read from the libraries
# (dpkg-shlibdeps, from dpkg-dev). `cpack -G DEB --config build/CPackConfig.cmake`.
set(CPACK_PACKAGE_NAME talvor-ios)
set(CPACK_PACKAGE_VENDOR "Talvor")
set(CPACK_PACKAGE_CONTACT "Talvor developers <dev@talvor.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "TalvorIOS game plugin, its platform layer and the GameHost demo")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# As Debian ships libraries: without their debugging information (a quarter of the size).
set(CPACK_STRIP_FILES ON)
# The package's own libraries, which dpkg-shlibdeps must not look for in other packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/GameHost.app/Frameworks
    ${CMAKE_BINARY_DIR}/GameHost.app/Frameworks/TalvorIOS.framework)
set(CPACK_GENERATOR DEB)
include(CPack)
