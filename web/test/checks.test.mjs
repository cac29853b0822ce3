import assert from "node:assert/strict";
import { test } from "node:test";
import { deflateSync } from "node:zlib";
import { resolve } from "node:path";
import { resolveRequest } from "../serve.mjs";
import {
  FlamePalette, comparePicture, containerPicture, decodePng, fadeSpan, flameCheck, foreignRequests, meanLevel, widen6,
} from "./checks.mjs";

// A Container fragment with a RIX3 picture at `offset`: the palette holds 63s and 0s and the
// pixels use every colour, so a missed fade step or a shifted row shows.
function fixtureContainer(offset = 16) {
  const buf = Buffer.alloc(offset + 10 + 768 + 64000);
  buf.write("RIX3", offset, "latin1");
  buf.writeUInt16LE(320, offset + 4);
  buf.writeUInt16LE(200, offset + 6);
  buf[offset + 8] = 0xaf;
  for (let i = 0; i < 256; i++) {
    buf[offset + 10 + i * 3] = i & 63;
    buf[offset + 10 + i * 3 + 1] = 63 - (i & 63);
    buf[offset + 10 + i * 3 + 2] = (i >> 2) & 63;
  }
  for (let y = 0; y < 200; y++) {
    for (let x = 0; x < 320; x++) buf[offset + 778 + y * 320 + x] = (x * 7 + y * 13) & 255;
  }
  return buf;
}

// The picture as a canvas would show it scaled to w x h (nearest pixel), with the 6-bit palette
// widened by `widen` and every component capped at `cap` (a fade not yet finished).
function rendered(container, w, h, { widen = widen6, cap = 63, rowShift = 0 } = {}) {
  const offset = 16;
  const rgb = new Uint8Array(w * h * 3);
  for (let sy = 0; sy < h; sy++) {
    for (let sx = 0; sx < w; sx++) {
      const y = Math.min(199, Math.max(0, Math.floor((sy * 200) / h) - rowShift));
      const x = Math.floor((sx * 320) / w);
      const index = container[offset + 778 + y * 320 + x];
      for (let c = 0; c < 3; c++) {
        rgb[(sy * w + sx) * 3 + c] = widen(Math.min(cap, container[offset + 10 + index * 3 + c]));
      }
    }
  }
  return { width: w, height: h, rgb };
}

test("containerPicture maps pixels through the widened palette", () => {
  const pic = containerPicture(fixtureContainer(), 16);
  // Pixel (9, 0) has colour 63: palette (63, 0, 15).
  assert.deepEqual([...pic.rgb.subarray(27, 30)], [255, 0, 60]);
  assert.deepEqual([0, 1, 31, 32, 62, 63].map(widen6), [0, 4, 125, 130, 251, 255]);
});

test("containerPicture refuses what is not a 320x200 RIX3 picture", () => {
  const wrongSig = fixtureContainer();
  wrongSig.write("RIX2", 16, "latin1");
  const wrongSize = fixtureContainer();
  wrongSize.writeUInt16LE(256, 20);
  for (const [name, buf, message] of [
    ["signature", wrongSig, /no 320x200 RIX3 picture/],
    ["width", wrongSize, /no 320x200 RIX3 picture/],
    ["short file", fixtureContainer().subarray(0, 40000), /Container ends at 40000/],
  ]) {
    assert.throws(() => containerPicture(buf, 16), message, name);
  }
});

test("comparePicture accepts the picture at any scale and widening, and nothing short of it", () => {
  const container = fixtureContainer();
  const expected = containerPicture(container, 16);
  const cases = [
    { name: "same size", shot: rendered(container, 320, 200), match: true },
    { name: "doubled", shot: rendered(container, 640, 400), match: true },
    { name: "4:3 in an 800x600 page", shot: rendered(container, 728, 546), match: true },
    { name: "plain shift widening", shot: rendered(container, 728, 546, { widen: (v) => v << 2 }), match: true },
    { name: "one fade step short", shot: rendered(container, 640, 400, { cap: 62 }), match: false },
    { name: "a row lower", shot: rendered(container, 640, 400, { rowShift: 1 }), match: false },
    { name: "six-bit values unwidened", shot: rendered(container, 320, 200, { widen: (v) => v }), match: false },
  ];
  for (const { name, shot, match } of cases) {
    const r = comparePicture(expected, shot);
    assert.equal(r.fraction >= 0.999, match, `${name}: ${r.matched}/${r.total}, worst ${r.worst}`);
  }
});

// PNG writer for the decoder's fixtures, filtering row y with filter y % 5.
function encodePng(width, height, channels, px) {
  const stride = width * channels;
  const raw = Buffer.alloc(height * (stride + 1));
  const at = (x, y) => (x < 0 || y < 0 ? 0 : px[y * stride + x]);
  for (let y = 0; y < height; y++) {
    const filter = y % 5;
    raw[y * (stride + 1)] = filter;
    for (let x = 0; x < stride; x++) {
      const a = at(x - channels, y), b = at(x, y - 1), c = at(x - channels, y - 1);
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a
        : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const pred = [0, a, b, (a + b) >> 1, paeth][filter];
      raw[y * (stride + 1) + 1 + x] = (px[y * stride + x] - pred) & 0xff;
    }
  }
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    return Buffer.concat([len, Buffer.from(type, "latin1"), data, Buffer.alloc(4)]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = channels === 4 ? 6 : 2;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

test("decodePng reads RGB and RGBA through all five row filters", () => {
  const width = 7, height = 10;
  for (const channels of [3, 4]) {
    const px = Uint8Array.from({ length: width * height * channels }, (_, i) => (i * 37 + (i >> 3) * 101) & 255);
    const img = decodePng(encodePng(width, height, channels, px));
    assert.equal(img.width, width);
    assert.equal(img.height, height);
    const rgb = [];
    for (let i = 0; i < width * height; i++) rgb.push(...px.subarray(i * channels, i * channels + 3));
    assert.deepEqual([...img.rgb], rgb, `${channels} channels`);
  }
});

test("decodePng refuses forms it does not read", () => {
  const png = encodePng(2, 2, 3, new Uint8Array(12));
  const interlaced = Buffer.from(png);
  interlaced[8 + 8 + 12] = 1;
  const sixteenBit = Buffer.from(png);
  sixteenBit[8 + 8 + 8] = 16;
  assert.throws(() => decodePng(Buffer.from("GIF89a....")), /not a PNG/);
  assert.throws(() => decodePng(interlaced), /interlace 1/);
  assert.throws(() => decodePng(sixteenBit), /depth 16/);
});

test("foreignRequests keeps only what left the origin", () => {
  const origin = "http://127.0.0.1:4000";
  const urls = [
    "http://127.0.0.1:4000/", "http://127.0.0.1:4000/js-dos/8.4.1/emulators/wdosbox.wasm",
    "blob:http://127.0.0.1:4000/0b9e", "data:,", "http://127.0.0.1:4001/", "http://localhost:4000/",
    "https://127.0.0.1:4000/", "blob:https://example.invalid/1", "ws://127.0.0.1:4000/x",
  ];
  assert.deepEqual(foreignRequests(urls, origin), urls.slice(4));
});

test("the server maps paths into its root and nothing outside it", () => {
  const root = resolve("/srv/web");
  for (const [path, want] of [
    ["/", "/srv/web/index.html"],
    ["/js-dos/8.4.1/js-dos.js?x=1", "/srv/web/js-dos/8.4.1/js-dos.js"],
    ["/a/../index.html", "/srv/web/index.html"],
    ["/../etc/passwd", "/srv/web/etc/passwd"],
    ["/%2e%2e/%2e%2e/etc/passwd", "/srv/web/etc/passwd"],
    ["/..%2fsecret", null],
    ["/x%00.html", null],
    ["/%E0%A4%A", null],
  ]) {
    assert.equal(resolveRequest(root, path), want, path);
  }
});

// A 320 x 200 screen of the flame field's 50 rows of cells: `above` fills rows 0 to 10,
// `cell` gives the colour of the cell in row r (11 to 49), column c.
function flameScreen(cell, above = [0, 0, 0]) {
  const rgb = new Uint8Array(320 * 200 * 3);
  for (let y = 0; y < 200; y++) {
    const r = Math.floor(y / 4);
    for (let x = 0; x < 320; x++) {
      const colour = r < 11 ? above : cell(r, Math.floor(x / 4));
      rgb.set(colour, (y * 320 + x) * 3);
    }
  }
  return { width: 320, height: 200, rgb };
}
const flameColour = (k) => FlamePalette[k].map(widen6);

test("flameCheck passes flames and fails a flat screen, white above, or other colours", () => {
  // Heat rising from white at the bottom to black at the top, uneven across the columns.
  const flames = (r, c) => flameColour(Math.max(0, Math.min(31, (49 - r) * 1 + ((c * 7) % 9))));
  const cases = [
    ["flames", flameScreen(flames), true],
    ["flat white", flameScreen(() => flameColour(0), flameColour(0)), false],
    ["flames under white rows", flameScreen(flames, flameColour(0)), false],
    ["one colour below black", flameScreen(() => flameColour(16)), false],
    ["colours of another stage", flameScreen((r, c) => [(r * 5) % 256, 0, (c * 3) % 256]), false],
  ];
  for (const [name, screen, ok] of cases) assert.equal(flameCheck(screen).ok, ok, name);
  // Scaled as the page's canvas is, by a factor that is not whole.
  const big = flameScreen(flames);
  const w = 758, h = 568, scaled = new Uint8Array(w * h * 3);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const s = (Math.floor((y * 200) / h) * 320 + Math.floor((x * 320) / w)) * 3;
      scaled.set(big.rgb.subarray(s, s + 3), (y * w + x) * 3);
    }
  }
  assert.equal(flameCheck({ width: w, height: h, rgb: scaled }).ok, true, "scaled flames");
});

test("meanLevel is the mean component", () => {
  assert.equal(meanLevel({ width: 2, height: 1, rgb: new Uint8Array([0, 0, 0, 255, 255, 255]) }), 127.5);
});

// Screenshots every 170 ms or so (jittered) of: the dark star field; the fade-in, a straight
// ramp over 0.9 s; the scenes at a wobbling level; the fade-out; then the next stage, bright at once.
function pointScenes(seconds, { start = 1000, fade = 900 } = {}) {
  const end = start + seconds * 1000;
  const samples = [];
  let t = 0, n = 0;
  while (t < end + 3000) {
    let level;
    if (t < start) level = 0.4;
    else if (t < start + fade) level = (50 * (t - start)) / fade;
    else if (t < end - fade) level = 50 + 6 * Math.sin(n);
    else if (t < end) level = (50 * (end - t)) / fade;
    else level = 53;
    samples.push({ t, level });
    n++;
    t += 150 + ((n * 37) % 41);
  }
  return samples;
}

test("fadeSpan measures the scenes from black to black, the right length or not", () => {
  for (const seconds of [51.37, 19, 27]) {
    const span = fadeSpan(pointScenes(seconds));
    assert.ok(span, `${seconds} s`);
    assert.ok(Math.abs(span.seconds - seconds) < 0.05, `${seconds} s measured as ${span.seconds}`);
  }
  // Fades so quick that a ramp has a sample or two.
  const quick = fadeSpan(pointScenes(51.37, { fade: 300 }));
  assert.ok(quick && Math.abs(quick.seconds - 51.37) < 0.2, `quick fades: ${quick?.seconds}`);
  // Never faded in, or never out: no span.
  assert.equal(fadeSpan(pointScenes(51.37).filter((s) => s.t < 30000)), null);
  assert.equal(fadeSpan([{ t: 0, level: 0.4 }, { t: 200, level: 0.4 }]), null);
});
