# Hardware data files embedded into the console at configure time: each one
# becomes a comma-separated byte list under ${CMAKE_BINARY_DIR}/generated that
# a console source includes. The file is rewritten only when its bytes change.

set(CORVATH_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")

# corvath_embed_bytes(<data file> <include name> <expected size>)
function(corvath_embed_bytes data_file include_name expected_size)
    set(path "${CMAKE_SOURCE_DIR}/${data_file}")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
    file(READ "${path}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    if(NOT size EQUAL expected_size)
        message(FATAL_ERROR "${data_file}: ${size} bytes, expected ${expected_size}")
    endif()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    file(CONFIGURE OUTPUT "${CORVATH_GENERATED_DIR}/${include_name}" CONTENT "${bytes}\n" @ONLY)
endfunction()

# corvath_embed_numbers(<text table> <include name> <expected count>): a table
# of whitespace-separated decimal numbers becomes a comma-separated list.
function(corvath_embed_numbers data_file include_name expected_count)
    set(path "${CMAKE_SOURCE_DIR}/${data_file}")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
    file(READ "${path}" text)
    string(REGEX MATCHALL "[0-9]+" numbers "${text}")
    list(LENGTH numbers count)
    if(NOT count EQUAL expected_count)
        message(FATAL_ERROR "${data_file}: ${count} numbers, expected ${expected_count}")
    endif()
    list(JOIN numbers ", " list_text)
    file(CONFIGURE OUTPUT "${CORVATH_GENERATED_DIR}/${include_name}" CONTENT "${list_text}\n" @ONLY)
endfunction()

corvath_embed_bytes(console/data/spc700_ipl_rom.bin apu_ipl_rom_bytes.inc 64)
corvath_embed_numbers(console/data/sdsp_gauss_table.txt dsp_gauss_table.inc 512)
corvath_embed_numbers(console/data/sdsp_rate_table.txt dsp_rate_table.inc 32)
target_include_directories(console PRIVATE "${CORVATH_GENERATED_DIR}")
