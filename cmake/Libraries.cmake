# Stand-alone libraries and the outside dependencies every subsystem may use.

find_package(Threads REQUIRED)
# Debian's SDL 2 (libsdl2-dev); only the host's platform files call it.
find_package(SDL2 REQUIRED)

# OpenGL functions through libepoxy (libepoxy-dev); only the presentation
# layer's GL sources call them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)

# stb_image (libstb-dev): the shader presets' lookup PNGs, and the tests'
# golden pictures.
find_library(STB_LIBRARY stb REQUIRED)

# Dear ImGui: Debian's 1.86 (libimgui-dev, pkg-config "imgui"), the prebuilt
# libimgui.a with stb.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)

# zlib (zlib1g-dev): raw DEFLATE decoding of mod package archives.
find_package(ZLIB REQUIRED)

# FreeType and HarfBuzz (libfreetype-dev, libharfbuzz-dev): the launcher's
# colour emoji, shaped and drawn from the system's colour emoji font. Only the
# launcher's sources use them (see the top-level CMakeLists.txt).
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)

add_library(corvath_deps INTERFACE)
target_link_libraries(corvath_deps INTERFACE Threads::Threads SDL2::SDL2 PkgConfig::EPOXY
    PkgConfig::IMGUI ${STB_LIBRARY} ZLIB::ZLIB)

# ImGui's SDL 2 platform backend and OpenGL 3 renderer backend, compiled once
# from the sources Debian ships among imgui's examples into
# <build>/libimgui_backends.a; every window that draws with ImGui links this
# target. GL functions come from libepoxy (force-included), so the program
# has one GL loader. Include them as <backends/imgui_impl_sdl.h> and
# <backends/imgui_impl_opengl3.h>.
set(IMGUI_BACKENDS_SOURCE_DIR "/usr/share/doc/libimgui-dev/examples/backends")
add_library(imgui_backends STATIC
    "${IMGUI_BACKENDS_SOURCE_DIR}/imgui_impl_sdl.cpp"
    "${IMGUI_BACKENDS_SOURCE_DIR}/imgui_impl_opengl3.cpp")
target_compile_definitions(imgui_backends PRIVATE IMGUI_IMPL_OPENGL_LOADER_CUSTOM)
target_compile_options(imgui_backends PRIVATE -include epoxy/gl.h)
target_include_directories(imgui_backends PRIVATE "${IMGUI_INCLUDEDIR}/backends")
target_link_libraries(imgui_backends PUBLIC PkgConfig::IMGUI SDL2::SDL2 PkgConfig::EPOXY)
set_target_properties(imgui_backends PROPERTIES ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")

set(CORVATH_STANDALONE_LIBS "")

# corvath_add_standalone(<name> <sources...>): a small static library that can
# be linked on its own; its sources are left out of their folder's object
# library and corvath_core links it instead.
function(corvath_add_standalone name)
    corvath_exclude_from_subsystem(${ARGN})
    set(abs_srcs "")
    foreach(src IN LISTS ARGN)
        list(APPEND abs_srcs "${CMAKE_SOURCE_DIR}/${src}")
    endforeach()
    add_library(${name} STATIC ${abs_srcs})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    set(CORVATH_STANDALONE_LIBS ${CORVATH_STANDALONE_LIBS} ${name} PARENT_SCOPE)
endfunction()


# The save/load stream: every machine part's save/load routine streams through it.
corvath_add_standalone(state_stream runtime/state_stream.cpp)

# The 65816 interpreter: linked alone by test harnesses and by the SA-1.
corvath_add_standalone(interp816
    runtime/interp816.cpp
    runtime/interp816_exec.cpp
    runtime/interp816_profile.cpp)
target_link_libraries(interp816 PUBLIC state_stream)
