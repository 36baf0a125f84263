# Refuses an include that climbs out of the include roots: a path with a ".." part ("../X.h"
# resolves from the including file's own folder, "models/../X.h" through a view's link) or an
# absolute one. Such a path would reach a layer that the library's views do not show. An include
# whose path is not written out ("#include HEADER", a macro's expansion) is refused as well: its
# path cannot be checked here.
# usage: cmake -DSOURCES=<file listing the sources> -DROOT=<src> -DSTAMP=<file> -P IncludesInView.cmake

file(STRINGS "${SOURCES}" sources)
set(failures "")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH shown "${ROOT}" "${source}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*#[ \t]*include(_next)?[ \t]*(<[^>]*>|\"[^\"]*\")")
            string(REGEX REPLACE "^[ \t]*#[ \t]*include(_next)?[ \t]*[<\"]([^>\"]*).*" "\\2" header "${line}")
            if(header MATCHES "(^|/)\\.\\.(/|$)" OR IS_ABSOLUTE "${header}")
                list(APPEND failures "${shown}: ${header}")
            endif()
        elseif(line MATCHES "^[ \t]*#[ \t]*include(_next)?([^A-Za-z0-9_]|$)")
            string(STRIP "${line}" written)
            list(APPEND failures "${shown}: ${written} (no path written out)")
        endif()
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Include a header by its folder from the include root "
                        "(\"providers/X.h\"), written out, not by a path that leaves it or a macro:\n  ${text}")
endif()
file(TOUCH "${STAMP}")
