# Fails when a source includes a header of a layer above its own. The libraries' link already
# refuses calls upward; this also catches inline code and templates, which need no link.
# usage: cmake -DSOURCE_DIR=<repo>/src -P Layers.cmake

# The layers from the bottom, the folders of one layer joined by "|"; a folder may include its
# own layer and the ones below.
set(layers
    "models"
    "core/database|core/platform|core/printing"
    "clients"
    "providers"
    "bot"
    "core/theme|widgets|screens"
    "host")

set(failures "")

set(below "")
set(index 0)
list(LENGTH layers count)
while(index LESS count)
    list(GET layers ${index} layer)
    string(REPLACE "|" ";" layer "${layer}")
    list(APPEND below ${layer})
    foreach(folder IN LISTS layer)
        file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
        foreach(source IN LISTS sources)
            file(STRINGS "${source}" includes REGEX "^#include \"[a-z]+/")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
                set(ok FALSE)
                foreach(permitted IN LISTS below)
                    string(LENGTH "${permitted}/" prefix_length)
                    string(SUBSTRING "${header}" 0 ${prefix_length} prefix)
                    if(prefix STREQUAL "${permitted}/")
                        set(ok TRUE)
                    endif()
                endforeach()
                if(NOT ok)
                    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
                    list(APPEND failures "${shown} includes ${header}")
                endif()
            endforeach()
        endforeach()
    endforeach()
    math(EXPR index "${index} + 1")
endwhile()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Includes that reach up a layer:\n  ${text}")
endif()
message(STATUS "Every include points to its own layer or one below")
