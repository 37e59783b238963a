# usage: cmake -DNODE=node -DMODULE=marker_check.wasm -P check-wasm.cmake
# Fails unless MODULE is a WASI command (it exports _start and its memory,
# nothing else) whose imports are exactly what the program needs: its
# arguments, standard output and an exit status.  Read with Node's own
# WebAssembly.Module, the runtime that runs it.  Says the module's size.
set(read [=[
const m = new WebAssembly.Module(require('fs').readFileSync(process.argv[1]));
for (const [what, list] of [['import', WebAssembly.Module.imports(m)], ['export', WebAssembly.Module.exports(m)]])
	for (const e of list)
		console.log(`${what} ${e.kind} ${e.module ? e.module + '.' : ''}${e.name}`);
]=])
execute_process(COMMAND ${NODE} -e "${read}" ${MODULE} OUTPUT_VARIABLE entries COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" entries "${entries}")
string(REPLACE "\n" ";" entries "${entries}")

# puts: fd_write, and fd_fdstat_get to see whether standard output is a
# terminal; fd_seek and fd_close come with the stdio it links.
set(want)
foreach(name args_get args_sizes_get fd_close fd_fdstat_get fd_seek fd_write proc_exit)
  list(APPEND want "import function wasi_snapshot_preview1.${name}")
endforeach()
list(APPEND want "export function _start" "export memory memory")

list(SORT entries)
list(SORT want)
if(NOT entries STREQUAL want)
  set(more ${entries})
  list(REMOVE_ITEM more ${want})
  set(fewer ${want})
  list(REMOVE_ITEM fewer ${entries})
  message(FATAL_ERROR "${MODULE}: more than it should: '${more}'; fewer: '${fewer}'")
endif()
file(SIZE ${MODULE} size)
message(STATUS "${MODULE}: ${size} bytes")
