# Helpers shared by every subsystem's CMakeLists.

set(OV_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter)
if(OV_WARNINGS_AS_ERRORS)
    list(APPEND OV_WARNING_FLAGS -Werror)
endif()

# ov_library(NAME SOURCES ... LIBS ...)  one static library per subsystem
function(ov_library name)
    cmake_parse_arguments(L "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_LIBS})
    target_compile_options(${name} PRIVATE ${OV_WARNING_FLAGS})
    if(OV_FUZZ)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    endif()
endfunction()

# ov_test(NAME LABEL unit|interop|gui|e2e SOURCES ... LIBS ... [LOCK name] [TIMEOUT s] [ARGS ...])
# One QtTest executable per area, registered with CTest under its label.  Tests that share a
# device, a port or a fixed path name a LOCK so CTest never runs them at once.
function(ov_test name)
    cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;LOCK;ARGS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    target_compile_options(${name} PRIVATE ${OV_WARNING_FLAGS})
    target_compile_definitions(${name} PRIVATE
        OV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" OV_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
    if(NOT T_LABEL)
        set(T_LABEL unit)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;OV_BIN_DIR=${PROJECT_BINARY_DIR}/bin;${T_ENV}")
    if(T_LOCK)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_LOCK}")
    endif()
endfunction()

# ov_program(NAME SOURCES ... LIBS ...)  executables go to <build>/bin
function(ov_program name)
    cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${P_SOURCES})
    target_link_libraries(${name} PRIVATE ${P_LIBS})
    target_compile_options(${name} PRIVATE ${OV_WARNING_FLAGS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()
