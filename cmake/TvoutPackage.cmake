# What `cmake --install` puts under the prefix, in the GNUInstallDirs layout:
#
#   LIBDIR/libtvoutinterface.so.0     the library, and libtvoutplatform.so.0, the host
#                                     platform it links
#   INCLUDEDIR/tvoutinterface/        TvoutInterface.h, the platform headers it includes,
#                                     host/ (the host-only controls)
#   BINDIR/tvout-sim
#   LIBDIR/cmake/TvoutInterface/      find_package(TvoutInterface)
#   LIBDIR/pkgconfig/tvoutinterface.pc
#   DOCDIR/                           README.md, docs/, examples/host/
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

# The platform's pkg-config modules, read off its link line: a module the platform
# starts to link reaches tvoutinterface.pc and the package's dependency checks
# without another edit here.
set(TVOUT_PLATFORM_PC_MODULES "")
set(TVOUT_PLATFORM_THREADS OFF)
get_target_property(_tvout_links tvoutplatform LINK_LIBRARIES)
foreach(_tvout_link IN LISTS _tvout_links)
    if(_tvout_link MATCHES "^PkgConfig::(.+)$")
        set(_tvout_prefix ${CMAKE_MATCH_1})
        if(NOT "${${_tvout_prefix}_MODULE_NAME}" STREQUAL "")
            list(APPEND TVOUT_PLATFORM_PC_MODULES ${${_tvout_prefix}_MODULE_NAME})
        else()
            # One pkg_check_modules call for several modules names each of them
            # PREFIX_<module>_MODULE_NAME.
            get_cmake_property(_tvout_vars VARIABLES)
            list(FILTER _tvout_vars INCLUDE REGEX "^${_tvout_prefix}_.+_MODULE_NAME$")
            if(NOT _tvout_vars)
                message(FATAL_ERROR "no pkg-config module known for ${_tvout_link}")
            endif()
            foreach(_tvout_var IN LISTS _tvout_vars)
                list(APPEND TVOUT_PLATFORM_PC_MODULES ${${_tvout_var}})
            endforeach()
        endif()
    elseif(_tvout_link STREQUAL "Threads::Threads")
        set(TVOUT_PLATFORM_THREADS ON)
    elseif(TARGET ${_tvout_link})
        get_target_property(_tvout_imported ${_tvout_link} IMPORTED)
        if(_tvout_imported)
            message(WARNING "${_tvout_link} is linked into the platform but is no pkg-config "
                            "module: tvoutinterface.pc and the CMake package do not ask for it")
        endif()
    endif()
endforeach()
list(REMOVE_DUPLICATES TVOUT_PLATFORM_PC_MODULES)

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
list(JOIN TVOUT_PLATFORM_PC_MODULES " " TVOUT_PC_REQUIRES_PRIVATE)
set(TVOUT_PC_LIBS_PRIVATE "")
if(TVOUT_PLATFORM_THREADS)
    set(TVOUT_PC_LIBS_PRIVATE "-pthread")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tvoutinterface.pc.in ${PROJECT_BINARY_DIR}/tvoutinterface.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tvoutinterface.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
