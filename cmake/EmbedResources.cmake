# embed_resources(<target> <TYPE> <NAME> <file> ... [GLOB_GIFS <folder>])
# Builds an object library that registers each file as a program resource of the given
# type and name, the way the program's resource section would hold it.
function(embed_resources target)
    set(entries "")
    set(inputs "")
    set(args ${ARGN})
    list(LENGTH args count)
    set(i 0)
    while(i LESS count)
        list(GET args ${i} type)
        math(EXPR i "${i} + 1")
        list(GET args ${i} name)
        math(EXPR i "${i} + 1")
        if(type STREQUAL "GLOB_GIFS")
            file(GLOB gifs "${name}/*.gif" "${name}/*.GIF")
            foreach(gif ${gifs})
                get_filename_component(base ${gif} NAME)
                string(TOUPPER ${base} upper)
                list(APPEND entries "GIFS|${upper}|${gif}")
                list(APPEND inputs ${gif})
            endforeach()
        else()
            list(GET args ${i} file)
            math(EXPR i "${i} + 1")
            list(APPEND entries "${type}|${name}|${file}")
            list(APPEND inputs ${file})
        endif()
    endwhile()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.resources)
    string(REPLACE ";" "\n" lines "${entries}")
    file(WRITE ${list_file} "${lines}\n")
    add_custom_command(
        OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DLIST=${list_file}
                -P ${CMAKE_SOURCE_DIR}/cmake/WriteResources.cmake
        DEPENDS ${inputs} ${list_file} ${CMAKE_SOURCE_DIR}/cmake/WriteResources.cmake
        COMMENT "Embedding resources for ${target}"
        VERBATIM)
    add_library(${target} OBJECT ${out})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
