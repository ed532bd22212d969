# The desktop programs: corvath (this game) and corvath-demo (the project's
# demonstration cartridge), each corvath_core plus its game glue file, which
# holds the program's descriptor and main and is kept out of corvath_core so
# that tests and tools keep their own main. Both land in the build folder;
# the demo's cartridge is copied beside it as corvath-demo.sfc and its digests
# are computed from the assembled image.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The launcher's fonts under <build>/assets/fonts, built with the programs.
include("${CMAKE_CURRENT_LIST_DIR}/LauncherFonts.cmake")
# Its pictures under <build>/assets/img, likewise.
include("${CMAKE_CURRENT_LIST_DIR}/LauncherImages.cmake")

set(CORVATH_ROM_SHA256 "" CACHE STRING "Expected SHA-256 of the supported dump (64 hex digits)")
set(CORVATH_ROM_CRC32 "" CACHE STRING "Expected CRC-32 of the supported dump (8 hex digits)")

add_executable(corvath "${CMAKE_SOURCE_DIR}/runtime/game_host.cpp")
target_link_libraries(corvath PRIVATE corvath_core)
target_compile_definitions(corvath PRIVATE CORVATH_ROM_SHA256="${CORVATH_ROM_SHA256}"
    CORVATH_ROM_CRC32="${CORVATH_ROM_CRC32}")
# ENABLE_EXPORTS: the programs' own function names are visible to dladdr, so
# the frames of a crash report are named.
set_target_properties(corvath PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
    ENABLE_EXPORTS ON)
add_dependencies(corvath launcher_fonts launcher_images)

set(demo_image "${CMAKE_BINARY_DIR}/testroms/demo.sfc")
set(demo_beside "${CMAKE_BINARY_DIR}/corvath-demo.sfc")
set(demo_digest_dir "${CMAKE_BINARY_DIR}/generated")
set(demo_digest "${demo_digest_dir}/demo_rom_digest.h")
file(MAKE_DIRECTORY "${demo_digest_dir}")
add_custom_command(
    OUTPUT "${demo_digest}" "${demo_beside}"
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/tools/rom_digest_header.py"
            "${demo_image}" "${demo_digest}" CORVATH_DEMO_ROM
    COMMAND "${CMAKE_COMMAND}" -E copy "${demo_image}" "${demo_beside}"
    DEPENDS "${demo_image}" testrom_demo "${CMAKE_SOURCE_DIR}/tools/rom_digest_header.py"
    COMMENT "Demo cartridge digests and corvath-demo.sfc"
    VERBATIM)
add_custom_target(corvath_demo_rom DEPENDS "${demo_digest}" "${demo_beside}")

add_executable(corvath_demo "${CMAKE_SOURCE_DIR}/runtime/demo_game_host.cpp" "${demo_digest}")
target_link_libraries(corvath_demo PRIVATE corvath_core)
target_include_directories(corvath_demo PRIVATE "${demo_digest_dir}")
add_dependencies(corvath_demo corvath_demo_rom launcher_fonts launcher_images)
set_target_properties(corvath_demo PROPERTIES OUTPUT_NAME corvath-demo ENABLE_EXPORTS ON
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
