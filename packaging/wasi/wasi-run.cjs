#!/usr/bin/env node
// usage: node wasi-run.cjs MODULE [ARG...]
//        wasi-run.cjs -0 ARGV0 MODULE [ARG...]
// Runs a WASI (preview 1) command under Node as a native program runs: the
// module gets the argument vector MODULE ARG... (or ARGV0 ARG... with -0, as
// qemu-user takes it), the three standard streams and nothing else, no
// environment and no directory.  Its exit status is passed through, and
// nothing is added to its output.  A module that cannot be loaded exits 127,
// one that traps 134, as a native program that aborts; each with a message
// on standard error, so that neither passes for the module's own status.
// CommonJS (.cjs), whatever package.json a folder above may hold.
'use strict';

const fs = require('node:fs');

function fail(status, message) {
	try {
		fs.writeSync(2, `wasi-run: ${message}\n`);
	} finally {
		process.exit(status);
	}
}

let args = process.argv.slice(2);
let argv0;
if (args[0] === '-0') {
	argv0 = args[1];
	args = args.slice(2);
}
if (args.length === 0)
	fail(127, 'usage: wasi-run.cjs [-0 ARGV0] MODULE [ARG...]');
const file = args[0];

// node:wasi warns on standard error that it is experimental, and that
// stream is the module's.  Node queues the warning for later, so that
// exiting at once drops it; this does not count on that.
const emitWarning = process.emitWarning;
process.emitWarning = () => {};
const { WASI } = require('node:wasi');
let wasi;
try {
	wasi = new WASI({
		version: 'preview1',
		args: [argv0 ?? file, ...args.slice(1)],
		env: {},
		returnOnExit: true,
	});
} finally {
	process.emitWarning = emitWarning;
}

let instance;
try {
	const module = new WebAssembly.Module(fs.readFileSync(file));
	// Node 18 has no wasi.getImportObject().
	instance = new WebAssembly.Instance(module, {
		wasi_snapshot_preview1: wasi.wasiImport,
	});
} catch (e) {
	fail(127, `cannot load ${file}: ${e.message}`);
}
const { _start, memory } = instance.exports;
if (typeof _start !== 'function' || !(memory instanceof WebAssembly.Memory))
	fail(127, `${file} is not a WASI command: it exports no _start or memory`);

let status;
try {
	status = wasi.start(instance);
} catch (e) {
	fail(134, `${file}: ${e.message}`);
}
process.exit(status);
