# The launcher's own pictures, placed beside the programs under
# <build>/assets/img/ at build time, as the launcher's texture table reads
# them: each is drawn as an SVG in launcher/ui/img/, rendered to PNG at the
# size the SVG gives by rsvg-convert (librsvg2-bin, tools/packages.txt), and
# turned into a 32-bit TGA by the small program corvath_png_to_tga. A picture
# is redone only when its source or the converter changes.
#
# The pictures the SNES screens load: the controller picture, the header's
# brand mark, the four verdict pictures and the memory card of a save slot.
# The box art keeps the game panel's drawn placeholder and the flag sheet
# stays out (the launcher says so on standard error). Target: launcher_images.

find_program(CORVATH_RSVG_CONVERT rsvg-convert)
if(NOT CORVATH_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert is missing: run tools/install-deps.sh")
endif()

set(CORVATH_LAUNCHER_IMAGES pad brand_mark verdict_ok verdict_warn verdict_bad verdict_none
    memcard)

add_executable(corvath_png_to_tga "${CMAKE_SOURCE_DIR}/tools/png_to_tga.cpp")
target_link_libraries(corvath_png_to_tga PRIVATE ${STB_LIBRARY})

set(images_dir "${CMAKE_BINARY_DIR}/assets/img")
set(rendered_dir "${CMAKE_BINARY_DIR}/generated/img")
file(MAKE_DIRECTORY "${images_dir}" "${rendered_dir}")

set(launcher_image_files "")
foreach(name IN LISTS CORVATH_LAUNCHER_IMAGES)
    set(source "${CMAKE_SOURCE_DIR}/launcher/ui/img/${name}.svg")
    add_custom_command(
        OUTPUT "${images_dir}/${name}.tga"
        BYPRODUCTS "${rendered_dir}/${name}.png"
        COMMAND "${CORVATH_RSVG_CONVERT}" --format=png -o "${rendered_dir}/${name}.png" "${source}"
        COMMAND corvath_png_to_tga "${rendered_dir}/${name}.png" "${images_dir}/${name}.tga"
        DEPENDS "${source}" corvath_png_to_tga
        COMMENT "Launcher picture ${name}.tga"
        VERBATIM)
    list(APPEND launcher_image_files "${images_dir}/${name}.tga")
endforeach()
add_custom_target(launcher_images ALL DEPENDS ${launcher_image_files})
