// The demo in its web page, in headless Chromium: the sound dialog answered with key presses,
// the first title picture compared with the one in the Container, the point scenes lasting
// their 5 x 720 retraces in real time (Esc ends the star field before them), a frame of the
// flame field showing flames (Esc ends the glow trails before it), and no request to any
// other origin.
//   node web/test/browser.mjs BUILD      (QUIB_WEB_STAGES=first: up to the first picture only)
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import puppeteer from "puppeteer-core";
import { startServer } from "../serve.mjs";
import {
  comparePicture, containerPicture, decodePng, fadeSpan, flameCheck, foreignRequests, meanLevel,
} from "./checks.mjs";

const build = resolve(process.argv[2] ?? "build");
const webRoot = join(build, "web");
const outDir = join(build, "web-test");
const PictureTimeoutMs = Number(process.env.QUIB_WEB_TIMEOUT_MS ?? 90000);
const MatchFraction = 0.999;
// 5 scenes of 720 retraces at the VGA's 25,175,000 / (800 x 449) Hz, within 2 %.
const PointScenesSeconds = (5 * 720 * 1796) / 125875;
const PointScenesTolerance = 0.02;

function findChromium() {
  if (existsSync("/usr/bin/chromium")) return "/usr/bin/chromium";
  try {
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  } catch {
    throw new Error("chromium not found (tools/setup.sh installs Debian's chromium)");
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The screen's brightness, at the middle of the screenshot's time.
async function sample(canvas) {
  const before = Date.now();
  const png = Buffer.from(await canvas.screenshot({ type: "png" }));
  const img = decodePng(png);
  return { t: (before + Date.now()) / 2, level: meanLevel(img), img, png };
}

// Samples until `done` says so; false when `ms` went by first.
async function watch(canvas, ms, done) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    if (done(await sample(canvas))) return true;
    await sleep(20);
  }
  return false;
}

// A screen darker than `level` for `ms` on end.
function darkFor(level, ms) {
  let since = null;
  return (s) => {
    if (s.level >= level) since = null;
    else since ??= s.t;
    return since !== null && s.t - since >= ms;
  };
}

async function laterStages(page, canvas, problems) {
  // The first picture fades out, the second comes and goes; the star field is nearly black.
  let phase = 0;
  const starField = darkFor(2, 1500);
  const reached = await watch(canvas, 60000, (s) => {
    if (phase === 0 && s.level < 2) phase = 1;
    else if (phase === 1 && s.level > 20) phase = 2;
    return phase === 2 && starField(s);
  });
  if (!reached) {
    problems.push("the star field (a dark screen after the two pictures) did not come");
    return;
  }
  const samples = [await sample(canvas)];
  await page.keyboard.press("Escape", { delay: 60 });
  let span = null;
  await watch(canvas, 120000, (s) => {
    samples.push({ t: s.t, level: s.level });
    span = fadeSpan(samples);
    return span !== null && s.t > span.end && s.level > 0.6 * span.plateau;
  });
  if (!span) {
    problems.push("the point scenes' fade-in and fade-out were not seen within 120 s");
    return;
  }
  console.log(`web: point scenes ${span.seconds.toFixed(2)} s in real time, ` +
    `5 x 720 retraces are ${PointScenesSeconds.toFixed(2)} s (${samples.length} screenshots)`);
  if (Math.abs(span.seconds / PointScenesSeconds - 1) > PointScenesTolerance) {
    problems.push(`the point scenes lasted ${span.seconds.toFixed(2)} s, not ${PointScenesSeconds.toFixed(2)} s ` +
      `within ${PointScenesTolerance * 100} %`);
  }

  // The texture floor ends by itself; the glow trails, dark, end at Esc; then the flames.
  if (!(await watch(canvas, 60000, darkFor(10, 1000)))) {
    problems.push("the glow trails (a dark screen after the texture floor) did not come");
    return;
  }
  // Esc again every 2 s until the flames show: a press as the trails begin can be cleared
  // with the keys they start with, and the flame field itself reacts to no key.
  let best = null;
  let pressedAt = 0;
  const flames = await watch(canvas, 40000, (s) => {
    const r = flameCheck(s.img);
    if (!best || r.colours > best.result.colours) best = { result: r, png: s.png };
    if (!r.ok && s.t - pressedAt > 2000) {
      pressedAt = s.t;
      page.keyboard.press("Escape", { delay: 60 });
    }
    return r.ok;
  });
  if (best) writeFileSync(join(outDir, "flames.png"), best.png);
  const r = best?.result;
  console.log(`web: flame field: ${r?.colours} of the palette's colours, the largest on ` +
    `${((r?.largest ?? 0) * 100).toFixed(1)} % of the shown rows, ${((r?.aboveBlack ?? 0) * 100).toFixed(1)} % ` +
    `black above them, kept in ${join(outDir, "flames.png")}`);
  if (!flames) problems.push("no frame of the flame field showed flames within 40 s of the glow trails");
}

async function main() {
  const expected = containerPicture(readFileSync(join(build, "quib2.exe")));
  mkdirSync(outDir, { recursive: true });
  const { server, url } = await startServer(webRoot);
  const origin = new URL(url).origin;
  const profile = mkdtempSync(join(tmpdir(), "quib2-chromium-"));
  const args = [
    "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`,
    "--autoplay-policy=no-user-gesture-required",
    // Names outside do not resolve, so an attempt is recorded below but reaches nobody.
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
  ];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args });
  const requests = [];
  const problems = [];
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 600 });
    page.on("request", (r) => requests.push(r.url()));
    page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));

    const t0 = Date.now();
    await page.goto(url, { waitUntil: "load" });
    await page.waitForFunction(() => window.quib2?.ci, { timeout: 60000 });
    const tCi = Date.now() - t0;
    // Keys pressed once the demo runs wait in the BIOS buffer until the dialog reads them.
    let program = "";
    while (!/QUIB2/i.test(program)) {
      if (Date.now() - t0 > 60000) {
        throw new Error(`quib2.exe did not start (running: "${program}")` +
          (problems.length ? `; ${problems.join("; ")}` : ""));
      }
      await sleep(100);
      program = await page.evaluate(() => window.quib2.ci.getRunningProgram());
    }
    const tRun = Date.now() - t0;
    await page.waitForSelector("canvas");
    await sleep(500);
    await page.screenshot({ path: join(outDir, "dialog.png") });
    // Music at 20,000 Hz, then Enter keeps DMA 1 and IRQ 7.
    for (const key of ["y", "4", "Enter", "Enter"]) {
      await page.keyboard.press(key, { delay: 60 });
      await sleep(150);
    }

    const canvas = await page.$("canvas");
    let best = { fraction: -1 };
    let bestShot = null;
    let shots = 0;
    const tKeys = Date.now();
    while (Date.now() - tKeys < PictureTimeoutMs) {
      const png = Buffer.from(await canvas.screenshot({ type: "png" }));
      shots++;
      const result = comparePicture(expected, decodePng(png));
      if (result.fraction > best.fraction) {
        best = result;
        bestShot = png;
      }
      if (result.fraction >= MatchFraction) break;
      await sleep(50);
    }
    const tPicture = Date.now() - t0;
    if (bestShot) writeFileSync(join(outDir, "title.png"), bestShot);
    console.log(`web: page to emulator ${tCi} ms, to quib2.exe running ${tRun} ms, ` +
      `to the first title picture ${tPicture} ms (${shots} screenshots)`);
    console.log(`web: best screenshot matched ${best.matched}/${best.total} pixels ` +
      `(worst component difference ${best.worst}), kept in ${join(outDir, "title.png")}`);
    if (best.fraction < MatchFraction) {
      problems.push(`the first title picture did not appear at full colour within ${PictureTimeoutMs} ms`);
    } else if (process.env.QUIB_WEB_STAGES !== "first") {
      await laterStages(page, canvas, problems);
    }
  } finally {
    await browser.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }

  const foreign = foreignRequests(requests, origin);
  console.log(`web: ${requests.length} requests, ${foreign.length} to other origins`);
  for (const u of foreign) problems.push(`request to another origin: ${u}`);
  for (const p of problems) console.error(`web: FAIL: ${p}`);
  return problems.length === 0;
}

main().then((ok) => process.exit(ok ? 0 : 1), (e) => {
  console.error(`web: FAIL: ${e.stack ?? e}`);
  process.exit(1);
});
