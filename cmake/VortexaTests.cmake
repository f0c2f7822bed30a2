# One helper for every folder: each *_test.cpp beside the code becomes a GoogleTest
# executable registered with CTest. GUI tests run on Qt's offscreen platform.
include(GoogleTest)

function(vortexa_add_tests folder_target)
    cmake_parse_arguments(VT "" "TIMEOUT" "LIBS" ${ARGN})
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(NOT VT_TIMEOUT)
        set(VT_TIMEOUT 120)
    endif()
    foreach(src IN LISTS test_sources)
        get_filename_component(name ${src} NAME_WE)
        set(exe ${folder_target}_${name})
        add_executable(${exe} ${src})
        target_link_libraries(${exe} PRIVATE ${folder_target} ${VT_LIBS} GTest::gtest GTest::gtest_main)
        gtest_discover_tests(${exe}
            DISCOVERY_TIMEOUT 60
            DISCOVERY_MODE PRE_TEST
            PROPERTIES TIMEOUT ${VT_TIMEOUT}
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endforeach()
endfunction()
