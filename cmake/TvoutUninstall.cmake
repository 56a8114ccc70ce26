# cmake --build BUILD --target uninstall: runs the uninstall script of the install at
# the prefix the build was configured with (under $DESTDIR when it is set). An install
# made with `cmake --install BUILD --prefix OTHER` is removed with
# OTHER/share/tvoutinterface/uninstall.
#   cmake -DTVOUT_PREFIX=PREFIX -DTVOUT_MANIFEST_DIR=share/tvoutinterface -DTVOUT_MANIFEST=ON \
#         -P TvoutUninstall.cmake
if(NOT TVOUT_MANIFEST)
    message(FATAL_ERROR "uninstall is not available: CMAKE_INSTALL_DATADIR is not a folder "
                        "relative to the prefix (${TVOUT_MANIFEST_DIR}), so the install keeps "
                        "no manifest and no uninstall script")
endif()
set(_tvout_script "$ENV{DESTDIR}${TVOUT_PREFIX}/${TVOUT_MANIFEST_DIR}/uninstall")
if(NOT EXISTS "${_tvout_script}")
    message(FATAL_ERROR "there is no install of tvoutinterface in $ENV{DESTDIR}${TVOUT_PREFIX} "
                        "(no ${_tvout_script}); an install made with --prefix OTHER is removed "
                        "with OTHER/${TVOUT_MANIFEST_DIR}/uninstall")
endif()
execute_process(COMMAND sh "${_tvout_script}" RESULT_VARIABLE _tvout_status)
if(NOT _tvout_status EQUAL 0)
    message(FATAL_ERROR "${_tvout_script} did not remove everything (status ${_tvout_status})")
endif()
