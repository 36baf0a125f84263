# Refuses an include that climbs out of the include roots: a path with a ".." part ("../X.h"
# resolves from the including file's own folder, "models/../X.h" through a view's link) or an
# absolute one. Such a path would reach a layer that the library's views do not show.
# usage: cmake -DSOURCES=<file listing the sources> -DROOT=<src> -DSTAMP=<file> -P IncludesInView.cmake

file(STRINGS "${SOURCES}" sources)
set(failures "")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*).*" "\\1" header "${line}")
        if(header MATCHES "(^|/)\\.\\.(/|$)" OR IS_ABSOLUTE "${header}")
            file(RELATIVE_PATH shown "${ROOT}" "${source}")
            list(APPEND failures "${shown}: ${header}")
        endif()
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Include a header by its folder from the include root "
                        "(\"providers/X.h\"), not by a path that leaves it:\n  ${text}")
endif()
file(TOUCH "${STAMP}")
