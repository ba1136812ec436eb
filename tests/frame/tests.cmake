# The header as C99: building this object is the check.
add_library(header_c_check OBJECT ${CMAKE_CURRENT_LIST_DIR}/header_c_check.c)
target_include_directories(header_c_check PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(header_c_check PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(header_c_check PRIVATE -Wall -Wextra -Werror -pedantic)

# The layout pins for a 32-bit target, where only SnmpSession's pointer
# differs. clang can check them without a 32-bit C library installed.
find_program(VANTSNMP_CLANG clang)
if(VANTSNMP_CLANG)
  add_test(NAME frame.header_layout_32bit
    COMMAND ${VANTSNMP_CLANG} --target=i686-linux-gnu -ffreestanding
            -fsyntax-only -std=c99 -Wall -Wextra -Werror -pedantic
            -I${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/header_c_check.c)
  add_test(NAME frame.header_layout_64bit_cxx
    COMMAND ${VANTSNMP_CLANG} --target=x86_64-linux-gnu -ffreestanding
            -fsyntax-only -x c++ -std=c++20 -Wall -Wextra -Werror
            -I${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/frame/vantsnmp.h)
endif()

if(NOT WIN32)
  add_test(NAME frame.exports_listed_in_def
    COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:vantsnmp> -DDEF=${vantsnmp_def}
            -DNM=${CMAKE_NM} -DMODE=equal -P ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)
endif()
