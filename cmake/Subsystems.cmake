# Helpers that turn each subsystem folder into an object library and gather
# them into the static library corvath_core.

set(CORVATH_SUBSYSTEMS "")
set(CORVATH_EXCLUDED_SOURCES "" CACHE INTERNAL "")

# Sources that belong to a stand-alone library (see Libraries.cmake) and must
# not also be compiled into their folder's object library.
function(corvath_exclude_from_subsystem)
    foreach(src IN LISTS ARGN)
        get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
        list(APPEND CORVATH_EXCLUDED_SOURCES "${abs}")
    endforeach()
    set(CORVATH_EXCLUDED_SOURCES "${CORVATH_EXCLUDED_SOURCES}" CACHE INTERNAL "")
endfunction()

macro(corvath_add_subsystem name dir)
    set(_dir_${name} "${dir}")
    list(APPEND CORVATH_SUBSYSTEMS ${name})
endmacro()

macro(corvath_finish_core)
    set(_core_objects "")
    foreach(name IN LISTS CORVATH_SUBSYSTEMS)
        set(dir "${_dir_${name}}")
        file(GLOB _srcs CONFIGURE_DEPENDS
            "${CMAKE_SOURCE_DIR}/${dir}/*.cpp"
            "${CMAKE_SOURCE_DIR}/${dir}/*.c")
        if(CORVATH_EXCLUDED_SOURCES)
            list(REMOVE_ITEM _srcs ${CORVATH_EXCLUDED_SOURCES})
        endif()
        if(_srcs)
            add_library(${name} OBJECT ${_srcs})
            target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
            if(TARGET corvath_deps)
                target_link_libraries(${name} PUBLIC corvath_deps)
            endif()
            list(APPEND _core_objects $<TARGET_OBJECTS:${name}>)
        endif()
    endforeach()
    add_library(corvath_core STATIC ${_core_objects})
    target_include_directories(corvath_core PUBLIC "${CMAKE_SOURCE_DIR}")
    set_target_properties(corvath_core PROPERTIES LINKER_LANGUAGE CXX)
    if(TARGET corvath_deps)
        target_link_libraries(corvath_core PUBLIC corvath_deps)
    endif()
    foreach(lib IN LISTS CORVATH_STANDALONE_LIBS)
        target_link_libraries(corvath_core PUBLIC ${lib})
    endforeach()
endmacro()
