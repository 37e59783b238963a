// usage: node --require memory-at-exit.cjs wasi-run.cjs MODULE [ARG...]
// Test-only: as the process exits, writes the size in bytes of the memory
// of the module that the runner instantiated on standard error, after all
// the module wrote, so that a caller sees how far the run grew it.  The
// runner itself is left as it ships.
'use strict';

const fs = require('node:fs');

const Instance = WebAssembly.Instance;
let memory;
WebAssembly.Instance = function (module, imports) {
	const instance = new Instance(module, imports);
	memory = instance.exports.memory;
	return instance;
};
WebAssembly.Instance.prototype = Instance.prototype;
process.on('exit', () => {
	if (memory instanceof WebAssembly.Memory)
		fs.writeSync(2, `${memory.buffer.byteLength}\n`);
});
