# Compiles one probe file per header with the include path listed in INCLUDES:
# each of ALLOWED must compile, each of FORBIDDEN must not be found.
#   cmake -DCOMPILER=... -DINCLUDES=FILE -DALLOWED=H;... -DFORBIDDEN=H;... -DWORK=DIR -P ...
file(STRINGS ${INCLUDES} folders)
set(flags)
foreach(folder ${folders})
    list(APPEND flags -I${folder})
endforeach()
list(JOIN flags " " flagText)
file(MAKE_DIRECTORY ${WORK})

# probe(HEADER RESULT-VAR ERRORS-VAR): compiles a file that includes HEADER.
function(probe header resultVar errorsVar)
    string(MAKE_C_IDENTIFIER ${header} name)
    set(source ${WORK}/${name}.cpp)
    file(WRITE ${source} "#include \"${header}\"\n")
    execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${source}
                    RESULT_VARIABLE result ERROR_VARIABLE errors)
    set(${resultVar} ${result} PARENT_SCOPE)
    set(${errorsVar} "${errors}" PARENT_SCOPE)
endfunction()

foreach(header ${ALLOWED})
    probe(${header} result errors)
    if(NOT result EQUAL 0)
        message(SEND_ERROR "${header} should compile with ${flagText}:\n${errors}")
    endif()
endforeach()
foreach(header ${FORBIDDEN})
    probe(${header} result errors)
    if(result EQUAL 0)
        message(SEND_ERROR "${header} should not be found with ${flagText}")
    elseif(NOT errors MATCHES "No such file or directory|file not found")
        message(SEND_ERROR "${header} failed for another reason than not being found:\n${errors}")
    endif()
endforeach()
