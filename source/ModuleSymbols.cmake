# Writes the dynamic list of the executable: every symbol the modules it loads
# (sign-in, account deletion form, media) name, defined or not. The linker
# exports of the executable only those it defines, so a module resolves against
# the executable exactly as before, and the rest of the executable's symbols
# stay out of its dynamic symbol table, which the dynamic loader reads at every
# start.
#   cmake -DNM=<nm> -DOUTPUT=<list> -DMODULES=<module;...> -P ModuleSymbols.cmake
set(names "")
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
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(JOIN names ";\n    " body)
file(WRITE ${OUTPUT}.new "{\n    ${body};\n};\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
