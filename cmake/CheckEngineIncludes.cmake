# The engine stands alone: fails when a file under engine/ includes anything of the program
# above it (platform/, display/, panel/, worker/, resources/, tools/, palette/ …) or Qt.
# Allowed: engine/ itself, the Qt-free core of the test support (testing/core/), Highway, oneTBB
# and the standard library. testing/core/, on which the engine's tests build without Qt, keeps
# the same rule and may include besides the platform's two Qt-free parts (dive/, dos/) for
# their tests. Run as: cmake -DROOT=<source dir> -P CheckEngineIncludes.cmake
if(NOT ROOT)
    message(FATAL_ERROR "ROOT (the source directory) is not set")
endif()
file(GLOB_RECURSE files "${ROOT}/engine/*.h" "${ROOT}/engine/*.cpp" "${ROOT}/testing/core/*.h"
     "${ROOT}/testing/core/*.cpp")
set(bad "")
foreach(file IN LISTS files)
    file(RELATIVE_PATH relative "${ROOT}" "${file}")
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
        if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
            set(target "${CMAKE_MATCH_1}")
            set(allowed "^(engine|testing/core|hwy)/")
            if(relative MATCHES "^testing/core/")
                set(allowed "^(engine|testing/core|hwy|platform/dive|platform/dos)/")
            endif()
            if(NOT target MATCHES "${allowed}")
                list(APPEND bad "${relative}: ${line}")
            endif()
        elseif(line MATCHES "#[ \t]*include[ \t]*<(Q[^>]*|qt[^>]*)>")
            list(APPEND bad "${relative}: ${line}")
        endif()
    endforeach()
endforeach()
if(bad)
    list(JOIN bad "\n  " text)
    message(FATAL_ERROR "engine/ or testing/core/ includes what it may not or Qt:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "engine/ and testing/core/: ${count} files, every include allowed")
