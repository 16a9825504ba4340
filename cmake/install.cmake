include(CMakePackageConfigHelpers)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/morvik)
get_target_property(morvik_type morvik TYPE)

if(morvik_type STREQUAL "SHARED_LIBRARY" AND NOT DEFINED CMAKE_INSTALL_RPATH)
    file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(morvik-query PROPERTIES INSTALL_RPATH $ORIGIN/${bin_to_lib})
endif()

install(TARGETS morvik EXPORT morvikTargets)
install(TARGETS morvik-query)
install(DIRECTORY include/morvik TYPE INCLUDE)

configure_file(cmake/morvikConfig.cmake.in morvikConfig.cmake @ONLY)
write_basic_package_version_file(morvikConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(EXPORT morvikTargets NAMESPACE morvik:: DESTINATION ${package_dir})
install(FILES
    cmake/morvikDependencies.cmake
    ${PROJECT_BINARY_DIR}/morvikConfig.cmake
    ${PROJECT_BINARY_DIR}/morvikConfigVersion.cmake
    DESTINATION ${package_dir})
