# What `cmake --install` puts under the prefix, in the GNUInstallDirs layout:
#
#   LIBDIR/libtvoutinterface.so.0     the library, and libtvoutplatform.so.0, the host
#                                     platform it links
#   INCLUDEDIR/tvoutinterface/        TvoutInterface.h, the platform headers it includes,
#                                     host/ (the host-only controls)
#   BINDIR/tvout-sim
#   LIBDIR/cmake/TvoutInterface/      find_package(TvoutInterface)
#   LIBDIR/pkgconfig/tvoutinterface.pc
#   DOCDIR/                           README.md, docs/, examples/ (the simulator's
#                                     scripts with their expected output, host/)
#   DATADIR/tvoutinterface/           install-manifest.txt, what this install put under
#                                     the prefix, and uninstall, which removes it
#
# The installed tree is relocatable: no file names the source or the build tree,
# the libraries and tvout-sim find each other through $ORIGIN, and the package
# files find the prefix from where they lie.

option(TVOUT_INSTALL "Install the library, its headers, tvout-sim and the docs" ON)
if(NOT TVOUT_INSTALL)
    return()
endif()

include(CMakePackageConfigHelpers)

set(TVOUT_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TvoutInterface)
set(TVOUT_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/tvoutinterface)
set(TVOUT_MANIFEST_DIR ${CMAKE_INSTALL_DATADIR}/tvoutinterface)
# The manifest and the uninstall script lie in the prefix and name paths relative to
# it; with a data folder given as an absolute path (or one with . or .. in it) they
# have nowhere to lie, and the install writes neither.
set(TVOUT_MANIFEST ON)
if(IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}" OR "/${CMAKE_INSTALL_DATADIR}/" MATCHES "//|/\\.\\.?/")
    set(TVOUT_MANIFEST OFF)
    message(WARNING "CMAKE_INSTALL_DATADIR is ${CMAKE_INSTALL_DATADIR}, not a folder relative to "
                   "the prefix: the install writes no manifest and no uninstall script, so "
                   "uninstall is not available for this layout")
endif()

# Before the first file: which of the folders the install writes into are there
# already, so that the manifest names only the ones it makes (cmake/TvoutManifest.cmake).
# ROOTS are the folders that hold nothing but ours.
if(TVOUT_MANIFEST)
    install(CODE "include(\"${CMAKE_CURRENT_LIST_DIR}/TvoutManifest.cmake\")
    tvout_manifest_begin(
        DESTINATIONS \"${CMAKE_INSTALL_BINDIR}\" \"${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
        ROOTS \"${TVOUT_HEADER_DIR}\" \"${TVOUT_PACKAGE_DIR}\" \"${CMAKE_INSTALL_DOCDIR}\"
              \"${TVOUT_MANIFEST_DIR}\")")
endif()

# Both libraries are shared and name what they link themselves (DT_NEEDED), so a
# consumer needs none of the platform's font and image libraries' development files:
# tvoutinterface.pc requires no module and the CMake package looks for none. A static
# library would hand those dependencies on to its consumers, which neither file says.
foreach(_tvout_target tvoutinterface tvoutplatform)
    get_target_property(_tvout_type ${_tvout_target} TYPE)
    if(NOT _tvout_type STREQUAL "SHARED_LIBRARY")
        message(FATAL_ERROR "${_tvout_target} is a ${_tvout_type}: the installed package "
                            "files name no dependency of the libraries, as only shared ones allow")
    endif()
endforeach()
set(TVOUT_PLATFORM_THREADS OFF)
get_target_property(_tvout_links tvoutplatform INTERFACE_LINK_LIBRARIES)
if("Threads::Threads" IN_LIST _tvout_links)
    set(TVOUT_PLATFORM_THREADS ON)
endif()

# Installed, the library finds the platform beside it, and tvout-sim finds both.
file(RELATIVE_PATH _tvout_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(tvoutinterface tvoutplatform PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS tvoutinterface tvoutplatform EXPORT TvoutInterfaceTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET tvout-sim)
    set_target_properties(tvout-sim PROPERTIES INSTALL_RPATH "$ORIGIN/${_tvout_bin_to_lib}")
    install(TARGETS tvout-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The public header, and the platform's headers with their folders, so that the
# header's own includes ("surfaceflinger/Surface.h") resolve as they do in the tree.
install(FILES ${PROJECT_SOURCE_DIR}/interface/TvoutInterface.h DESTINATION ${TVOUT_HEADER_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/hdmiclient ${PROJECT_SOURCE_DIR}/platform/surfaceflinger
                  ${PROJECT_SOURCE_DIR}/platform/ui ${PROJECT_SOURCE_DIR}/platform/utils
                  ${PROJECT_SOURCE_DIR}/platform/host
        DESTINATION ${TVOUT_HEADER_DIR} FILES_MATCHING PATTERN "*.h")
# host/Vector.h names the vector paths by the platform's own enum.
install(FILES ${PROJECT_SOURCE_DIR}/platform/opts/VectorPath.h DESTINATION ${TVOUT_HEADER_DIR}/opts)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Beside README.md as in the source tree, so that its links hold where it is
# installed (tests/check-doc-links, run on the install by check-consumers).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The simulator's example scripts with their expected output, which the docs name,
# and the C++ host.
file(GLOB _tvout_examples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.tvout
     ${PROJECT_SOURCE_DIR}/examples/*.expected)
install(FILES ${_tvout_examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/host DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The CMake package.
install(EXPORT TvoutInterfaceTargets NAMESPACE TvoutInterface:: DESTINATION ${TVOUT_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TvoutInterfaceConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/TvoutInterfaceConfig.cmake
                              INSTALL_DESTINATION ${TVOUT_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TvoutInterfaceConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TvoutInterfaceConfig.cmake
              ${PROJECT_BINARY_DIR}/TvoutInterfaceConfigVersion.cmake
        DESTINATION ${TVOUT_PACKAGE_DIR})

# The pkg-config file; its prefix is found from the folder it lies in.
file(RELATIVE_PATH _tvout_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" _tvout_pc_to_prefix "${_tvout_pc_to_prefix}")
set(TVOUT_PC_PREFIX "\${pcfiledir}/${_tvout_pc_to_prefix}")
file(RELATIVE_PATH TVOUT_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH TVOUT_PC_INCLUDEDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
set(TVOUT_PC_LIBS_PRIVATE "")
if(TVOUT_PLATFORM_THREADS)
    set(TVOUT_PC_LIBS_PRIVATE "-pthread")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tvoutinterface.pc.in ${PROJECT_BINARY_DIR}/tvoutinterface.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tvoutinterface.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Last: the uninstall script, then the manifest of everything above, which it reads.
if(TVOUT_MANIFEST)
    file(RELATIVE_PATH TVOUT_MANIFEST_TO_PREFIX ${CMAKE_INSTALL_FULL_DATADIR}/tvoutinterface
         ${CMAKE_INSTALL_PREFIX})
    string(REGEX REPLACE "/$" "" TVOUT_MANIFEST_TO_PREFIX "${TVOUT_MANIFEST_TO_PREFIX}")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/uninstall.in ${PROJECT_BINARY_DIR}/uninstall @ONLY)
    install(PROGRAMS ${PROJECT_BINARY_DIR}/uninstall DESTINATION ${TVOUT_MANIFEST_DIR})
    install(CODE "tvout_manifest_end(\"${TVOUT_MANIFEST_DIR}\")")
endif()

# `cmake --build BUILD --target uninstall` for the prefix the build was configured
# with; an install made with --prefix OTHER is removed by its own script. A project
# that takes this one in with add_subdirectory keeps the name for its own target.
if(PROJECT_IS_TOP_LEVEL AND NOT TARGET uninstall)
    add_custom_target(uninstall
        COMMAND ${CMAKE_COMMAND} -DTVOUT_PREFIX=${CMAKE_INSTALL_PREFIX}
                -DTVOUT_MANIFEST_DIR=${TVOUT_MANIFEST_DIR} -DTVOUT_MANIFEST=${TVOUT_MANIFEST}
                -P ${CMAKE_CURRENT_LIST_DIR}/TvoutUninstall.cmake
        USES_TERMINAL VERBATIM)
endif()
