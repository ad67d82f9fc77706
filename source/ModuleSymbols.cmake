# Writes the dynamic list of the executable: every symbol the modules it loads
# (sign-in, account deletion form, media, video editor) name, defined or not.
# The linker exports of the executable only those it defines, so a module
# resolves against the executable exactly as before, and the rest of the
# executable's symbols stay out of its dynamic symbol table, which the dynamic
# loader reads at every start.
# With -DPULL=<script> -DARCHIVES=<library;...>, also a linker script that
# names, as EXTERN, every symbol the modules take from our static libraries
# (those the archives define). The linker then takes what only a module uses
# (the video editor's jobs, widgets and frame decoder) from our libraries into
# the executable as well, and exports it.
#   cmake -DNM=<nm> -DOUTPUT=<list> [-DPULL=<script> -DARCHIVES=<archive;...>] -DMODULES=<module;...>
#         -P ModuleSymbols.cmake
set(names "")
set(undefined "")
foreach(module IN LISTS MODULES)
    execute_process(COMMAND ${NM} -D --format=posix ${module} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${NM} could not read ${module}")
    endif()
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
        string(REGEX MATCH "^[^ @]+" name "${line}")
        if(name)
            list(APPEND names "${name}")
            if(line MATCHES "^[^ @]+ U")
                list(APPEND undefined "${name}")
            endif()
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(JOIN names ";\n    " body)
file(WRITE ${OUTPUT}.new "{\n    ${body};\n};\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
if(PULL)
    # The names our libraries define, each as a variable (a set).
    foreach(archive IN LISTS ARCHIVES)
        execute_process(COMMAND ${NM} -g --defined-only --format=posix ${archive}
            OUTPUT_VARIABLE listing RESULT_VARIABLE failed ERROR_QUIET)
        if(failed)
            message(FATAL_ERROR "${NM} could not read ${archive}")
        endif()
        string(REGEX MATCHALL "(^|\n)[^ \n:]+ [TDBRVW]" found "${listing}")
        foreach(entry IN LISTS found)
            string(REGEX REPLACE "^\n?([^ ]+) .*" "\\1" entry "${entry}")
            set("ours:${entry}" ON)
        endforeach()
    endforeach()
    # What the modules leave undefined and our libraries define; the rest
    # come from Qt and the system.
    list(REMOVE_DUPLICATES undefined)
    list(SORT undefined)
    set(taken "")
    foreach(name IN LISTS undefined)
        if(DEFINED "ours:${name}")
            list(APPEND taken "${name}")
        endif()
    endforeach()
    list(JOIN taken "\n    " body)
    file(WRITE ${PULL}.new "EXTERN(\n    ${body}\n)\n")
    file(COPY_FILE ${PULL}.new ${PULL} ONLY_IF_DIFFERENT)
    file(REMOVE ${PULL}.new)
endif()
