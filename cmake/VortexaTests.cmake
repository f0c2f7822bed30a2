# One helper for every folder: each *_test.cpp beside the code becomes a GoogleTest
# executable registered with CTest, linked with the core of the test-support library
# (testing/); a folder whose tests need its Qt part passes LIBS vortexa_testing_gui. GUI tests
# run on Qt's offscreen platform.
include(GoogleTest)

# Tests named *_locale_test.cpp run under a German locale (decimal comma) that the suite makes
# for itself, without root: localedef writes it into the build folder, and the tests point
# LOCPATH there (testing/core/locale.h). They fail when it cannot be made or set.
set(VORTEXA_LOCALE_DIR ${PROJECT_BINARY_DIR}/locale)
file(MAKE_DIRECTORY ${VORTEXA_LOCALE_DIR})
add_test(NAME make_german_locale
         COMMAND localedef -i de_DE -f UTF-8 ${VORTEXA_LOCALE_DIR}/de_DE.UTF-8)
set_tests_properties(make_german_locale PROPERTIES FIXTURES_SETUP german_locale)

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
        target_link_libraries(${exe} PRIVATE ${folder_target} ${VT_LIBS} vortexa_testing_core
                                             GTest::gtest GTest::gtest_main)
        set(fixture "")
        if(name MATCHES "_locale_test$")
            target_compile_definitions(${exe} PRIVATE VORTEXA_LOCALE_DIR="${VORTEXA_LOCALE_DIR}")
            set(fixture FIXTURES_REQUIRED german_locale)
        endif()
        gtest_discover_tests(${exe}
            DISCOVERY_TIMEOUT 60
            DISCOVERY_MODE PRE_TEST
            PROPERTIES TIMEOUT ${VT_TIMEOUT}
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                       ${fixture})
    endforeach()
endfunction()
