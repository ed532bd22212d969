# The launcher's fonts, placed beside the programs under
# <build>/assets/fonts/ at build time from Debian's font packages
# (tools/packages.txt):
# - LatoLatin-Regular.ttf: Lato-Regular.ttf of fonts-lato;
# - NotoSansSymbols2-Regular.ttf: from fonts-noto-core;
# - NotoSansJP-Subset.ttf: the Japanese face of fonts-noto-cjk's Noto Sans
#   CJK collection cut down by fontTools (python3-fonttools) to the code
#   points the launcher asks of its Japanese font, which the small program
#   corvath_japanese_glyph_ranges prints from ImGui's own table. The cut is
#   redone only when one of its inputs changes.
# The emoji outline font has no Debian package and stays out (the launcher
# leaves a missing merged font out). Target: launcher_fonts.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(corvath_find_font variable name folder)
    find_file(${variable} ${name} PATHS "${folder}" NO_DEFAULT_PATH)
    if(NOT ${variable})
        message(FATAL_ERROR "${folder}/${name} is missing: run tools/install-deps.sh")
    endif()
endfunction()
corvath_find_font(CORVATH_FONT_LATO Lato-Regular.ttf /usr/share/fonts/truetype/lato)
corvath_find_font(CORVATH_FONT_SYMBOLS NotoSansSymbols2-Regular.ttf /usr/share/fonts/truetype/noto)
corvath_find_font(CORVATH_FONT_CJK NotoSansCJK-Regular.ttc /usr/share/fonts/opentype/noto)

# A Python that has fontTools: the one CMake found, else Debian's own (a
# Python of the user's may lack the Debian module).
set(CORVATH_FONT_PYTHON "")
foreach(python IN ITEMS "${Python3_EXECUTABLE}" /usr/bin/python3)
    execute_process(COMMAND "${python}" -c "import fontTools.subset"
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
        set(CORVATH_FONT_PYTHON "${python}")
        break()
    endif()
endforeach()
if(NOT CORVATH_FONT_PYTHON)
    message(FATAL_ERROR "Python's fontTools is missing: run tools/install-deps.sh")
endif()

set(fonts_dir "${CMAKE_BINARY_DIR}/assets/fonts")
file(MAKE_DIRECTORY "${fonts_dir}")

add_executable(corvath_japanese_glyph_ranges "${CMAKE_SOURCE_DIR}/tools/japanese_glyph_ranges.cpp")
target_link_libraries(corvath_japanese_glyph_ranges PRIVATE PkgConfig::IMGUI)

set(japanese_ranges "${CMAKE_BINARY_DIR}/generated/japanese_glyph_ranges.txt")
add_custom_command(
    OUTPUT "${japanese_ranges}"
    COMMAND corvath_japanese_glyph_ranges > "${japanese_ranges}"
    DEPENDS corvath_japanese_glyph_ranges
    COMMENT "Japanese glyph ranges of the launcher's font atlas")
add_custom_command(
    OUTPUT "${fonts_dir}/NotoSansJP-Subset.ttf"
    COMMAND "${CORVATH_FONT_PYTHON}" "${CMAKE_SOURCE_DIR}/tools/subset_font.py"
            "${CORVATH_FONT_CJK}" "Noto Sans CJK JP" "${japanese_ranges}"
            "${fonts_dir}/NotoSansJP-Subset.ttf"
    DEPENDS "${CORVATH_FONT_CJK}" "${japanese_ranges}" "${CMAKE_SOURCE_DIR}/tools/subset_font.py"
    COMMENT "Cutting Noto Sans CJK JP down to the launcher's Japanese glyphs"
    VERBATIM)
add_custom_command(
    OUTPUT "${fonts_dir}/LatoLatin-Regular.ttf" "${fonts_dir}/NotoSansSymbols2-Regular.ttf"
    COMMAND "${CMAKE_COMMAND}" -E copy "${CORVATH_FONT_LATO}" "${fonts_dir}/LatoLatin-Regular.ttf"
    COMMAND "${CMAKE_COMMAND}" -E copy "${CORVATH_FONT_SYMBOLS}"
            "${fonts_dir}/NotoSansSymbols2-Regular.ttf"
    DEPENDS "${CORVATH_FONT_LATO}" "${CORVATH_FONT_SYMBOLS}"
    COMMENT "The launcher's Latin and symbol fonts"
    VERBATIM)
add_custom_target(launcher_fonts ALL DEPENDS "${fonts_dir}/LatoLatin-Regular.ttf"
    "${fonts_dir}/NotoSansSymbols2-Regular.ttf" "${fonts_dir}/NotoSansJP-Subset.ttf")
