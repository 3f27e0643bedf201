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

# Directories made by an install or a package are 0755 whatever the umask; files are given
# their modes by the install rules already.
set(DURVANIK_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${DURVANIK_DIRECTORY_PERMISSIONS})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${DURVANIK_DIRECTORY_PERMISSIONS})

# CPack reads this when it starts, whoever runs it: the archivers take their entry times from
# SOURCE_DATE_EPOCH, and zip writes them in local time, so the zone is UTC.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackReproducible.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "\
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${DURVANIK_SOURCE_DATE_EPOCH})
endif()
set(ENV{TZ} UTC0)
")
