// The demo in its web page, in headless Chromium: the sound dialog answered with key presses,
// the first title picture compared with the one in the Container, and no request to any
// other origin.
//   node web/test/browser.mjs BUILD
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import puppeteer from "puppeteer-core";
import { startServer } from "../serve.mjs";
import { comparePicture, containerPicture, decodePng, foreignRequests } from "./checks.mjs";

const build = resolve(process.argv[2] ?? "build");
const webRoot = join(build, "web");
const outDir = join(build, "web-test");
const PictureTimeoutMs = Number(process.env.QUIB_WEB_TIMEOUT_MS ?? 90000);
const MatchFraction = 0.999;

function findChromium() {
  if (existsSync("/usr/bin/chromium")) return "/usr/bin/chromium";
  try {
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  } catch {
    throw new Error("chromium not found (tools/setup.sh installs Debian's chromium)");
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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
      if (Date.now() - t0 > 60000) throw new Error(`quib2.exe did not start (running: "${program}")`);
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
