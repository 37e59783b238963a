# usage: cmake -DREADELF=readelf -DEXE=marker_check -DSTATIC=ON|OFF -P check-elf.cmake
# Fails unless a static EXE has no program interpreter and needs no library.
execute_process(COMMAND ${READELF} -ldW ${EXE} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)

if(STATIC)
  foreach(unwanted "INTERP" "\\(NEEDED\\)")
    if(dump MATCHES "${unwanted}")
      message(FATAL_ERROR "${EXE} is not fully static: it has ${unwanted}")
    endif()
  endforeach()
endif()
