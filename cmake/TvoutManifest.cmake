# Run by `cmake --install`, not at configure time: TvoutPackage.cmake calls
# tvout_manifest_begin() before the first file is installed and tvout_manifest_end()
# after the last. Between them they write DATADIR/tvoutinterface/install-manifest.txt
# under the prefix: every file of the install and every folder the install made,
# relative to the prefix, so the uninstall script beside it removes this install of
# this prefix, wherever the tree has been moved or staged (DESTDIR), and nothing else.
#
# The build's install_manifest.txt cannot do that: each install overwrites it, and it
# names the prefix without DESTDIR.
#
# Manifest lines:
#   file PATH      installed by this install or by an earlier one into this prefix
#   folder PATH    made by one of them: it was not there before
cmake_policy(VERSION 3.25)

# The prefix as written to, with DESTDIR in front when it is set.
function(_tvout_manifest_base out)
    set(${out} "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" PARENT_SCOPE)
endfunction()

# Whether a path is a plain one relative to the prefix: not absolute, no empty, . or
# .. part in it.
function(_tvout_manifest_plain out path)
    set(plain ON)
    if(IS_ABSOLUTE "${path}" OR "/${path}/" MATCHES "//|/\\.\\.?/")
        set(plain OFF)
    endif()
    set(${out} ${plain} PARENT_SCOPE)
endfunction()

# A folder's path relative to the prefix, or "" for one outside it.
function(_tvout_manifest_relative out path)
    if(IS_ABSOLUTE "${path}")
        file(RELATIVE_PATH path "${CMAKE_INSTALL_PREFIX}" "${path}")
    endif()
    if(path MATCHES "^\\.\\.(/|$)" OR IS_ABSOLUTE "${path}")
        set(path "")
    endif()
    string(REGEX REPLACE "/+$" "" path "${path}")
    set(${out} "${path}" PARENT_SCOPE)
endfunction()

# Which folders are there before the install writes: each destination and every folder
# above it, and everything below ROOTS, the folders only this project writes into.
# A folder that is not looked at here is taken as one that was there, so the uninstall
# never removes it.
function(tvout_manifest_begin)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "DESTINATIONS;ROOTS")
    _tvout_manifest_base(base)
    set(known "")
    set(there "")
    foreach(destination IN LISTS arg_DESTINATIONS arg_ROOTS)
        _tvout_manifest_relative(folder "${destination}")
        # Each folder above it up to the prefix; IS_ABSOLUTE stops at / should one
        # come through, whose parent is itself.
        while(NOT folder STREQUAL "" AND NOT folder STREQUAL "." AND NOT IS_ABSOLUTE "${folder}")
            list(APPEND known "${folder}")
            if(IS_DIRECTORY "${base}/${folder}")
                list(APPEND there "${folder}")
            endif()
            get_filename_component(folder "${folder}" DIRECTORY)
        endwhile()
    endforeach()
    set(roots "")
    foreach(root IN LISTS arg_ROOTS)
        _tvout_manifest_relative(root "${root}")
        if(root STREQUAL "")
            continue()
        endif()
        list(APPEND roots "${root}")
        if(IS_DIRECTORY "${base}/${root}")
            file(GLOB_RECURSE below LIST_DIRECTORIES true RELATIVE "${base}" "${base}/${root}/*")
            foreach(path IN LISTS below)
                if(IS_DIRECTORY "${base}/${path}")
                    list(APPEND there "${path}")
                endif()
            endforeach()
        endif()
    endforeach()
    # Under a project that takes this one in with add_subdirectory, its files installed
    # before ours are on the list already, and not ours.
    list(LENGTH CMAKE_INSTALL_MANIFEST_FILES before)
    set(_tvout_manifest_others "${before}" PARENT_SCOPE)
    set(_tvout_manifest_known "${known}" PARENT_SCOPE)
    set(_tvout_manifest_roots "${roots}" PARENT_SCOPE)
    set(_tvout_manifest_there "${there}" PARENT_SCOPE)
endfunction()

# Writes the manifest into MANIFEST_DIR: the files this install wrote and the folders it
# made, with what an earlier install into the prefix recorded and is still there (a file
# an older version installed and this one does not is still ours to remove).
function(tvout_manifest_end manifest_dir)
    _tvout_manifest_base(base)
    _tvout_manifest_plain(plain "${manifest_dir}")
    if(NOT plain)
        message(WARNING "${manifest_dir} is not a folder of the prefix: no manifest is written")
        return()
    endif()
    set(manifest "${manifest_dir}/install-manifest.txt")
    set(files "${manifest}")
    list(SUBLIST CMAKE_INSTALL_MANIFEST_FILES ${_tvout_manifest_others} -1 ours)
    foreach(installed IN LISTS ours)
        _tvout_manifest_relative(path "${installed}")
        if(path STREQUAL "")
            message(WARNING "${installed} lies outside ${CMAKE_INSTALL_PREFIX}: the manifest "
                            "does not list it, and the uninstall leaves it")
            continue()
        endif()
        list(APPEND files "${path}")
    endforeach()

    set(made "")
    if(EXISTS "${base}/${manifest}")
        file(STRINGS "${base}/${manifest}" earlier)
        foreach(line IN LISTS earlier)
            # A line of no plain relative path is no line this writes: it is dropped.
            string(REGEX REPLACE "^(file|folder) " "" path "${line}")
            _tvout_manifest_plain(plain "${path}")
            if(NOT plain)
                continue()
            endif()
            if(line MATCHES "^file (.+)$")
                if(EXISTS "${base}/${CMAKE_MATCH_1}" OR IS_SYMLINK "${base}/${CMAKE_MATCH_1}")
                    list(APPEND files "${CMAKE_MATCH_1}")
                endif()
            elseif(line MATCHES "^folder (.+)$")
                if(IS_DIRECTORY "${base}/${CMAKE_MATCH_1}")
                    list(APPEND made "${CMAKE_MATCH_1}")
                endif()
            endif()
        endforeach()
    endif()

    foreach(path IN LISTS files)
        get_filename_component(folder "${path}" DIRECTORY)
        while(NOT folder STREQUAL "" AND NOT IS_ABSOLUTE "${folder}")
            if(NOT folder IN_LIST _tvout_manifest_there)
                set(looked OFF)
                if(folder IN_LIST _tvout_manifest_known)
                    set(looked ON)
                endif()
                foreach(root IN LISTS _tvout_manifest_roots)
                    string(FIND "${folder}/" "${root}/" at)
                    if(at EQUAL 0)
                        set(looked ON)
                    endif()
                endforeach()
                if(looked)
                    list(APPEND made "${folder}")
                endif()
            endif()
            get_filename_component(folder "${folder}" DIRECTORY)
        endwhile()
    endforeach()
    list(REMOVE_DUPLICATES files)
    list(REMOVE_DUPLICATES made)
    list(SORT files)
    list(SORT made)

    string(CONCAT text
           "# What `cmake --install` put under this prefix for tvoutinterface, relative to it;\n"
           "# ${manifest_dir}/uninstall removes each file, then each folder once it is empty.\n")
    foreach(path IN LISTS files)
        string(APPEND text "file ${path}\n")
    endforeach()
    foreach(path IN LISTS made)
        string(APPEND text "folder ${path}\n")
    endforeach()
    message(STATUS "Installing: ${base}/${manifest}")
    file(WRITE "${base}/${manifest}" "${text}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${manifest}")
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
