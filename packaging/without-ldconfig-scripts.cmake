# Run by CPack after it has made the Debian package. CPack's DEB generator adds a
# postinst and a postrm that call ldconfig whenever a shared object lies below
# /usr/lib, and the plug-in codecs do (/usr/lib/quorvane/qv32????.so); they are
# private, outside the linker's path, so ldconfig has nothing to do for them.
# The package is made again without the two scripts; nothing else in it changes.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(tree "${package}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}"
                    COMMAND_ERROR_IS_FATAL ANY)
    foreach(script postinst postrm)
        set(path "${tree}/DEBIAN/${script}")
        if(NOT EXISTS "${path}")
            continue()
        endif()
        # Only CPack's own script, which does nothing but call ldconfig.
        file(READ "${path}" text)
        string(REGEX REPLACE "#[^\n]*\n|[ \t\n]" "" code "${text}")
        if(code MATCHES "^set-eif\\[\"\\$1\"=\"(configure|remove)\"\\];thenldconfigfi$")
            file(REMOVE "${path}")
        endif()
    endforeach()
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${tree}" "${package}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
