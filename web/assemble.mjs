// Lays out BUILD/web: the page, js-dos with the emulator files of its DOSBox-X backend, and
// quib2.exe under a name that carries its content hash.
//   node web/assemble.mjs BUILD
import { createHash } from "node:crypto";
import { cpSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const webDir = dirname(fileURLToPath(import.meta.url));
const top = resolve(webDir, "..");
const build = resolve(process.argv[2] ?? join(top, "build"));
const out = join(build, "web");
const jsdos = join(webDir, "node_modules", "js-dos");
const jsdosVersion = JSON.parse(readFileSync(join(jsdos, "package.json"), "utf8")).version;

// Only what the DOSBox-X backend loads when it gets its files without a zip; the plain DOSBox
// backend, sockdrive, libzip and networking stay out. DOSBox-X, not DOSBox: DOSBox (0.74 and
// js-dos's) draws 256-colour modes with doubleword addressing from a chain-4 copy of video
// memory that writes made with chain-4 off never reach, so the flame field shows flat white.
const emulatorFiles = ["emulators.js", "wdosbox-x.js", "wdosbox-x.wasm"];

export function dosboxConfig(baseConf) {
  // The exe must run from its own directory under its own name. No cls and a quiet mount: the
  // DOSBox-X shell's own console writes at start-up (cls, or its prompt set-up with the welcome
  // banner off) now and then end the wasm emulator with "unreachable" on a busy host before
  // the demo runs (11 of 192 page loads, eight at once; none of 240 without them). The banner
  // stays above the dialog.
  return baseConf.replace(/\s*$/, "\n") + "\n[autoexec]\necho off\nmount -q c .\nc:\nquib2.exe\n";
}

export function fillPage(template, values) {
  return template.replace(/@([A-Z_]+)@/g, (whole, key) => {
    if (!(key in values)) throw new Error("index.html: no value for " + whole);
    return values[key];
  });
}

function main() {
  const exe = readFileSync(join(build, "quib2.exe"));
  const hash = createHash("sha256").update(exe).digest("hex").slice(0, 16);
  const exeName = `quib2-${hash}.exe`;
  const jsdosPath = `js-dos/${jsdosVersion}`;

  rmSync(out, { recursive: true, force: true });
  mkdirSync(join(out, jsdosPath, "emulators"), { recursive: true });
  for (const f of ["js-dos.js", "js-dos.css"]) cpSync(join(jsdos, "dist", f), join(out, jsdosPath, f));
  for (const f of emulatorFiles) {
    cpSync(join(jsdos, "dist", "emulators", f), join(out, jsdosPath, "emulators", f));
  }
  writeFileSync(join(out, exeName), exe);

  const conf = dosboxConfig(readFileSync(join(top, "tools", "dosbox", "dosbox.conf"), "utf8"));
  const page = fillPage(readFileSync(join(webDir, "index.html"), "utf8"), {
    JSDOS: jsdosPath,
    EXE: exeName,
    DOSBOX_CONF: JSON.stringify(conf),
  });
  writeFileSync(join(out, "index.html"), page);
  console.log(`web: ${out} (${exeName}, js-dos ${jsdosVersion})`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
