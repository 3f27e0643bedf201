# What makes two builds of the same source give the same bytes, whoever builds them, where and
# when: one time for every file and archive entry, modes that do not follow the builder's
# umask, and time stamps in UTC.

# The time is SOURCE_DATE_EPOCH where the builder sets it, else the newest change log entry's.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(DURVANIK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
    file(STRINGS ${changelog} trailer REGEX "^ -- " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- .*>  " "" entry_date "${trailer}")
    execute_process(COMMAND date -u -d "${entry_date}" +%s
        OUTPUT_VARIABLE DURVANIK_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed)
    if(failed OR NOT DURVANIK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
        message(FATAL_ERROR "${changelog}: no date in its newest entry's last line: ${trailer}")
    endif()
endif()

# Every directory in a package is 0755 whatever the umask: CMake's install makes the parents
# of what it installs with mkdir, through the umask, so they are set again once all is staged.
# The files have their modes from the install rules already. A Debian package's members get
# 0644, as dpkg-deb gives them.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/CPackDirectoryModes.cmake)
file(WRITE ${CPACK_PRE_BUILD_SCRIPTS} [=[
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS staged ITEMS "${CPACK_TEMPORARY_DIRECTORY}")
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
        file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
            GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
]=])
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/CPackDebModes.cmake)
file(WRITE ${CPACK_POST_BUILD_SCRIPTS} "\
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES [[\\.deb$]])
        execute_process(COMMAND ${Python3_EXECUTABLE}
            ${PROJECT_SOURCE_DIR}/packaging/normalize_deb.py \${package} COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
")

# CPack reads this when it starts, whoever runs it: the archivers take their entry times from
# SOURCE_DATE_EPOCH, and zip writes them in local time, so the zone is UTC.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackReproducible.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "\
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${DURVANIK_SOURCE_DATE_EPOCH})
endif()
set(ENV{TZ} UTC0)
")
