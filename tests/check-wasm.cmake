# usage: cmake -DNODE=node -DMODULE=marker_check.wasm -P check-wasm.cmake
# Fails unless MODULE is a WASI command (it exports _start and its memory,
# nothing else) whose imports are exactly what the program needs: its
# arguments, standard output and an exit status.  Read with Node's own
# WebAssembly.Module, the runtime that runs it.  Says the module's size.
# Its memory is held to what one run needs: the pages it declares at the
# start and the bytes its data segments fill, and a run of each verdict
# under Node, through the runner that ships beside it, must leave it at
# the pages it declared (below).
cmake_policy(VERSION 3.25)  # a list may hold an empty argument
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

# The memory section's initial pages and the data section's bytes, read
# from the module's own sections, which Node's API does not show.
set(read [=[
const b = require('fs').readFileSync(process.argv[1]);
let at = 8;
const leb = () => {
	let v = 0, shift = 0, byte;
	do {
		byte = b[at++];
		v += (byte & 0x7f) * 2 ** shift;
		shift += 7;
	} while (byte & 0x80);
	return v;
};
let pages = 0, data = 0;
while (at < b.length) {
	const id = b[at++], size = leb(), end = at + size;
	if (id === 5) {  // memory: limits, the initial size first
		for (let n = leb(); n > 0; n--) {
			const flags = leb();
			pages += leb();
			if (flags & 1)
				leb();
		}
	} else if (id === 11) {  // data: each segment's bytes after its offset
		for (let n = leb(); n > 0; n--) {
			const flags = leb();
			if (flags === 2)
				leb();
			if (flags !== 1)
				while (b[at++] !== 0x0b)
					;
			const length = leb();
			data += length;
			at += length;
		}
	}
	at = end;
}
console.log(`${pages} ${data}`);
]=])
execute_process(COMMAND ${NODE} -e "${read}" ${MODULE} OUTPUT_VARIABLE figures OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT figures MATCHES "^([0-9]+) ([0-9]+)$")
  message(FATAL_ERROR "${MODULE}: no memory or data figures, but '${figures}'")
endif()
set(pages ${CMAKE_MATCH_1})
set(data ${CMAKE_MATCH_2})
message(STATUS "${MODULE}: memory ${pages} pages of 64 KiB at the start, data segments ${data} bytes")
# Two pages: the 64 KiB stack that wasm-ld gives a module, after the
# static data, of which the marker and wasi-libc's standard output and its
# buffer fill under 2 KiB.  Of those, only the marker and the stream's
# initial state are data segments, which a kibibyte holds several times
# over; a table or a buffer with contents would pass it.
if(pages GREATER 2)
  message(FATAL_ERROR "${MODULE}: memory of ${pages} pages at the start, more than its bound of 2 pages")
endif()
if(data GREATER 1024)
  message(FATAL_ERROR "${MODULE}: data segments of ${data} bytes, more than their bound of 1024 bytes")
endif()

# wasi-libc's sbrk holds a memory.grow, so the code alone cannot show that
# a run never grows the memory: each verdict runs through wasi-run.cjs as
# it ships, with memory-at-exit.cjs preloaded, which writes the memory's
# bytes on standard error as Node exits, after anything of the module's.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/marker.cmake)
set(line "${MARKER_CHECK_MARKER}\n")
math(EXPR declared "${pages} * 65536")
# status  argument: a verdict each, as the driver's rows want them
set(runs ${MARKER_CHECK_STATUS_NO_ARGUMENT} "" ${MARKER_CHECK_STATUS_MARKER} "${MARKER_CHECK_MARKER}"
         ${MARKER_CHECK_STATUS_OTHER} "${MARKER_CHECK_MARKER}x")
while(runs)
  list(POP_FRONT runs status argument)
  execute_process(COMMAND ${NODE} --require ${CMAKE_CURRENT_LIST_DIR}/memory-at-exit.cjs
                          ${CMAKE_CURRENT_LIST_DIR}/../packaging/wasi/wasi-run.cjs ${MODULE} ${argument}
                  RESULT_VARIABLE got OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(run "${MODULE} with no argument, under Node")
  if(NOT argument STREQUAL "")
    set(run "${MODULE} ${argument}, under Node")
  endif()
  if(NOT got STREQUAL status OR NOT out STREQUAL line OR NOT err MATCHES "^([0-9]+)\n$")
    message(FATAL_ERROR "${run}: status ${got}, standard output '${out}', standard error '${err}'; "
            "wanted status ${status}, standard output '${line}' and the memory's size alone on standard error")
  endif()
  set(bytes ${CMAKE_MATCH_1})
  math(EXPR at_exit "${bytes} / 65536")
  message(STATUS "${run}: memory ${at_exit} pages at exit (${bytes} bytes)")
  if(NOT bytes EQUAL declared)
    message(FATAL_ERROR "${run}: memory of ${at_exit} pages at exit (${bytes} bytes), "
            "but ${pages} declared at the start (${declared} bytes)")
  endif()
endwhile()
