# SPDX-License-Identifier: MIT
# What an installed system gets: the programs, the desktop entry, icons in the hicolor sizes,
# man pages, AppStream metadata and the documents under share/doc.
include(GNUInstallDirs)

set(installed_programs vx731k-panel vx731k-send)
if(TARGET vx731k-sim)
    list(APPEND installed_programs vx731k-sim)
endif()
install(TARGETS ${installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES resources/vx731k-panel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(side 16 32 48 64)
    install(FILES resources/icon-${side}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps
        RENAME vx731k-panel.png)
endforeach()

configure_file(resources/org.vx731k.panel.metainfo.xml.in
    ${CMAKE_CURRENT_BINARY_DIR}/org.vx731k.panel.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/org.vx731k.panel.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The installed README speaks of the installed programs: it is README.md without the parts about
# building from source, each of which stands between these two marks.
function(write_installed_readme source destination)
    file(READ ${source} text)
    set(begin "<!-- not in the installed README -->\n")
    set(end "<!-- end: not in the installed README -->\n\n")
    string(LENGTH "${end}" end_length)
    while(TRUE)
        string(FIND "${text}" "${begin}" from)
        if(from EQUAL -1)
            break()
        endif()
        string(FIND "${text}" "${end}" to)
        if(to LESS from)
            message(FATAL_ERROR "${source}: an end mark with no start, or a start with no end")
        endif()
        math(EXPR after "${to} + ${end_length}")
        string(SUBSTRING "${text}" 0 ${from} head)
        string(SUBSTRING "${text}" ${after} -1 tail)
        set(text "${head}${tail}")
    endwhile()
    if(text MATCHES "in the installed README -->")
        message(FATAL_ERROR "${source}: an end mark with no start, or one not followed by a blank line")
    endif()
    if(EXISTS ${destination})
        file(READ ${destination} written)
    endif()
    if(NOT text STREQUAL written)
        file(WRITE ${destination} "${text}")
    endif()
endfunction()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md)
write_installed_readme(${CMAKE_CURRENT_SOURCE_DIR}/README.md
    ${CMAKE_CURRENT_BINARY_DIR}/installed/README.md)

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vx731k-panel)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/installed/README.md resources/copyright
    DESTINATION ${doc_dir})

# Man pages and the change log go in compressed, without time stamps, as Debian has them.
if(UNIX)
    find_program(GZIP gzip REQUIRED)
    set(compressed)
    foreach(page vx731k-panel vx731k-send vx731k-sim)
        configure_file(docs/man/${page}.1 ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1 @ONLY)
        list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz)
        add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz
            COMMAND ${GZIP} -9nf -k ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1
            DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1)
        install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endforeach()
    configure_file(resources/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog COPYONLY)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        COMMAND ${GZIP} -9nf -k ${CMAKE_CURRENT_BINARY_DIR}/changelog
        DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog)
    list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
    add_custom_target(compressed_docs ALL DEPENDS ${compressed})
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${doc_dir})
endif()
