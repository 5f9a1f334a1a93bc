#!/usr/bin/env node
// A stand-in for the dosbox command that runs the DOSBox or DOSBox-X build
// of the npm package emulators under node:
//
//     dosbox.js [--build dosbox|dosbox-x] -conf FILE [-noconsole]
//     dosbox.js [--build dosbox|dosbox-x] --version
//
// The emulator knows no host files: it runs on a file system in memory.
// So every host folder or image that the [autoexec] section mounts is
// copied in at the same path, the section runs, and when it ends (at its
// exit, or at its end) what DOS changed there is copied back, as dosbox
// itself would have left it.  Host permissions do not pass in.  The exit
// status is 0 when the section ran to its end, 1 when the emulator crashed
// or the stand-in failed; what it changed until then is copied back too.
"use strict";

const fs = require("fs");
const path = require("path");

const version = "8.4.2";
const builds = { dosbox: "dosbox", "dosbox-x": "dosboxx" };

function fail(message) {
    process.stderr.write("dosbox.js: " + message + "\n");
    process.exit(1);
}

function parseArguments(argv) {
    const options = { build: "dosbox", conf: null, version: false };
    for (let i = 0; i < argv.length; i++) {
        const arg = argv[i];
        if (arg === "--build" && i + 1 < argv.length)
            options.build = argv[++i];
        else if (arg === "-conf" && i + 1 < argv.length)
            options.conf = argv[++i];
        else if (arg === "--version" || arg === "-version")
            options.version = true;
        else if (arg !== "-noconsole")
            fail("unknown argument " + arg);
    }
    if (!(options.build in builds))
        fail("no build " + options.build + "; there are dosbox and dosbox-x");
    if (!options.version && !options.conf)
        fail("usage: dosbox.js [--build dosbox|dosbox-x] -conf FILE");
    return options;
}

// The package, checked to be the version that the lock file pins.
function loadEmulators() {
    let manifest;
    try {
        manifest = require("emulators/package.json");
    } catch (e) {
        fail("the npm package emulators is not installed (tests/emulators/install)");
    }
    if (manifest.version !== version)
        fail("emulators " + manifest.version + " is installed, not " + version);
    require("emulators");
    const emulators = globalThis.emulators;
    emulators.pathPrefix = path.dirname(require.resolve("emulators")) + "/";
    return emulators;
}

// The host paths that the [autoexec] lines mount, folders and images.
function mountedPaths(autoexec) {
    const paths = [];
    const mount = /^\s*(?:img)?mount\s+[a-z]:?\s+(?:"([^"]+)"|(\S+))/i;
    for (const line of autoexec) {
        const m = mount.exec(line);
        if (m && !/^\s*mount\s+-u/i.test(line))
            paths.push(path.resolve(m[1] || m[2]));
    }
    return paths;
}

// The conf with its [autoexec] section apart; the section ends with a line
// that the stand-in watches the console for, in place of its first exit.
function splitConf(text, marker) {
    const lines = text.split(/\r?\n/);
    const start = lines.findIndex((l) => /^\s*\[autoexec\]\s*$/i.test(l));
    if (start < 0)
        return { head: text, autoexec: [], conf: text + "\n[autoexec]\necho " + marker + "\n" };
    const autoexec = [];
    for (let i = start + 1; i < lines.length && !/^\s*\[/.test(lines[i]); i++)
        autoexec.push(lines[i]);
    const ends = autoexec.findIndex((l) => /^\s*exit\s*$/i.test(l));
    const run = ends < 0 ? autoexec : autoexec.slice(0, ends);
    const head = lines.slice(0, start).join("\n");
    return { autoexec: run, conf: head + "\n[autoexec]\n" + run.join("\n") + "\necho " + marker + "\n" };
}

// Copies a host file or folder into the emulator's file system, keeping
// what it copied in `copied` (by path: null for a folder, else the bytes).
function copyIn(FS, host, copied) {
    const st = fs.lstatSync(host, { throwIfNoEntry: false });
    if (!st)
        return;
    FS.mkdirTree(path.dirname(host));
    if (st.isDirectory()) {
        FS.mkdirTree(host);
        copied.set(host, null);
        for (const name of fs.readdirSync(host))
            copyIn(FS, path.join(host, name), copied);
    } else if (st.isFile()) {
        const bytes = fs.readFileSync(host);
        // A copy: the file system would keep a slice of a Buffer, which
        // shares its bytes, and DOS's writes would change `copied` too.
        FS.writeFile(host, new Uint8Array(bytes));
        copied.set(host, bytes);
    }
}

// What the emulator holds under top, in the same form.
function listOut(FS, top, found) {
    let st;
    try {
        st = FS.stat(top);
    } catch (e) {
        return;
    }
    if (FS.isDir(st.mode)) {
        found.set(top, null);
        for (const name of FS.readdir(top))
            if (name !== "." && name !== "..")
                listOut(FS, path.join(top, name), found);
    } else if (FS.isFile(st.mode)) {
        found.set(top, Buffer.from(FS.readFile(top)));
    }
}

// Leaves on the host what the emulator holds: new and changed files and
// folders are written, the ones that DOS removed are removed.
function copyBack(FS, paths, copied) {
    const found = new Map();
    for (const top of paths)
        listOut(FS, top, found);
    for (const [name, bytes] of found) {
        const before = copied.get(name);
        if (bytes === null && before !== null)
            fs.mkdirSync(name, { recursive: true });
        else if (bytes !== null && !(before && before.equals(bytes)))
            fs.writeFileSync(name, bytes);
    }
    const gone = [...copied.keys()].filter((name) => !found.has(name)).reverse();
    for (const name of gone)
        fs.rmSync(name, { recursive: true, force: true });
}

// Instantiates the build with a message queue in front of it, as the
// package's own direct transport does, so that the host files can be put
// in before DOS starts.
async function instantiate(emulators, build) {
    const modules = await emulators.wasmModules();
    const wasm = await modules[builds[build]]();
    const queued = [];
    let deliver = (name, props) => queued.push([name, props]);
    const module = { postMessage: (name, props) => deliver(name, props) };
    await wasm.instantiate(module);
    const sessionId = "session-" + Date.now();
    module.callMain([sessionId]);
    const transport = {
        sessionId,
        sendMessageToServer: (name, props) => module.messageHandler({ data: { name, props } }),
        initMessageHandler: (handler) => {
            deliver = handler;
            for (const [name, props] of queued.splice(0))
                handler(name, props);
        },
        net: null,
    };
    return { module, transport };
}

async function run(options) {
    const emulators = loadEmulators();
    if (options.version) {
        process.stdout.write("emulators " + version + " " + options.build + "\n");
        return 0;
    }
    const marker = "END-OF-AUTOEXEC-" + process.pid + "-" + Date.now();
    let text = fs.readFileSync(options.conf, "latin1");
    // DOSBox has LPT1 and PRN whatever its conf says; DOSBox-X has them
    // only where the conf gives it a printer port.
    if (options.build === "dosbox-x" && !/^\s*\[parallel\]/im.test(text))
        text = "[parallel]\nparallel1=file\n" + text;
    const conf = splitConf(text, marker);
    const paths = mountedPaths(conf.autoexec);
    const { module, transport } = await instantiate(emulators, options.build);
    const copied = new Map();
    for (const host of paths)
        copyIn(module.FS, host, copied);

    let done;
    const finished = new Promise((resolve) => (done = resolve));
    let console = "";
    const ci = await emulators.backend(
        [{ dosboxConf: conf.conf, jsdosConf: { version } }], transport);
    ci.events().onStdout((text) => {
        process.stdout.write(text);
        console = (console + text).slice(-4096);
        if (new RegExp("(^|\\n)" + marker + "\\r?\\n").test(console))
            done(0);
    });
    ci.events().onMessage((type, ...args) => {
        const text = args.join(" ");
        if (!text.startsWith("[LOG_"))
            process.stderr.write(type + ": " + text + "\n");
        if (/crash|panic|abort/i.test(text))
            done(1);
    });
    ci.events().onExit(() => done(1));
    // A crash in the emulator's code comes up as an exception of node's;
    // so does the stand-in's own timeout's signal.
    process.on("uncaughtException", (e) => {
        process.stderr.write("dosbox.js: the emulator crashed: " + (e && e.stack ? e.stack : e) + "\n");
        done(1);
    });
    process.on("SIGTERM", () => {
        process.stderr.write("dosbox.js: stopped before the [autoexec] section's end\n");
        done(1);
    });
    const status = await finished;
    // An image's writes may wait in a C stream of the emulator's, which
    // the file system's quit flushes.
    try {
        module.FS.quit();
    } catch (e) {
        process.stderr.write("dosbox.js: the emulator's files could not be flushed: " + e + "\n");
    }
    copyBack(module.FS, paths, copied);
    return status;
}

run(parseArguments(process.argv.slice(2))).then(
    (status) => process.exit(status),
    (e) => fail(e && e.stack ? e.stack : String(e)));
