# What the library links, as MORVIK_DEPENDENCIES. Used by our own build and by the installed package.
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)

# Neither cJSON nor mbedTLS comes with a CMake package everywhere.
function(morvik_import name header)
    if(TARGET morvik::${name})
        return()
    endif()
    find_path(MORVIK_${name}_INCLUDE_DIR ${header} REQUIRED)
    find_library(MORVIK_${name}_LIBRARY ${name} REQUIRED)
    add_library(morvik::${name} UNKNOWN IMPORTED)
    set_target_properties(morvik::${name} PROPERTIES
        IMPORTED_LOCATION "${MORVIK_${name}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${MORVIK_${name}_INCLUDE_DIR}")
endfunction()
morvik_import(cjson cjson/cJSON.h)
morvik_import(mbedcrypto mbedtls/md5.h)

set(MORVIK_DEPENDENCIES CURL::libcurl morvik::cjson morvik::mbedcrypto Threads::Threads)
