// What the browser test checks, apart from the browser: the first title picture as it should
// look on screen, a PNG reader for the screenshots, their comparison, and the requests
// that left the page's origin.
import { inflateSync } from "node:zlib";

export const FirstPictureOffset = 124000;
const RixHeaderSize = 10;
const RixPaletteSize = 768;
const RixWidth = 320;
const RixHeight = 200;

// The DAC's 6-bit components widened to 8 bits with the top bits repeated, so 63 gives 255.
export function widen6(v) {
  return ((v << 2) | (v >> 4)) & 0xff;
}

// A 320x200 RIX3 picture of the Container, through its palette: RGB, 3 bytes per pixel.
export function containerPicture(container, offset = FirstPictureOffset) {
  const end = offset + RixHeaderSize + RixPaletteSize + RixWidth * RixHeight;
  if (container.length < end) throw new Error(`Container ends at ${container.length}, before ${end}`);
  const head = container.subarray(offset, offset + RixHeaderSize);
  const sig = String.fromCharCode(...head.subarray(0, 4));
  const width = head[4] | (head[5] << 8);
  const height = head[6] | (head[7] << 8);
  if (sig !== "RIX3" || width !== RixWidth || height !== RixHeight) {
    throw new Error(`no 320x200 RIX3 picture at ${offset} (found "${sig}" ${width}x${height})`);
  }
  const palette = container.subarray(offset + RixHeaderSize, offset + RixHeaderSize + RixPaletteSize);
  const pixels = container.subarray(offset + RixHeaderSize + RixPaletteSize, end);
  const rgb = new Uint8Array(RixWidth * RixHeight * 3);
  for (let i = 0; i < pixels.length; i++) {
    for (let c = 0; c < 3; c++) rgb[i * 3 + c] = widen6(palette[pixels[i] * 3 + c] & 63);
  }
  return { width: RixWidth, height: RixHeight, rgb };
}

// Reads the 8-bit RGB and RGBA, non-interlaced PNGs that Chromium writes. Returns RGB.
export function decodePng(buf) {
  const sig = [137, 80, 78, 71, 13, 10, 26, 10];
  if (buf.length < 8 || sig.some((b, i) => buf[i] !== b)) throw new Error("not a PNG");
  let pos = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (pos + 8 <= buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString("latin1", pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (data.length !== len) throw new Error("PNG chunk runs past the end");
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      const [depth, colour, , , interlace] = data.subarray(8, 13);
      channels = colour === 2 ? 3 : colour === 6 ? 4 : 0;
      if (depth !== 8 || channels === 0 || interlace !== 0) {
        throw new Error(`PNG form not read here: depth ${depth}, colour type ${colour}, interlace ${interlace}`);
      }
    } else if (type === "IDAT") {
      idat.push(data);
    } else if (type === "IEND") {
      break;
    }
    pos += 12 + len;
  }
  if (width === 0 || height === 0) throw new Error("PNG without a header");
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  if (raw.length < height * (stride + 1)) throw new Error("PNG image data too short");
  const px = new Uint8Array(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = y * stride;
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? px[out + x - channels] : 0;
      const b = y > 0 ? px[out - stride + x] : 0;
      const c = x >= channels && y > 0 ? px[out - stride + x - channels] : 0;
      let v;
      switch (filter) {
        case 0: v = 0; break;
        case 1: v = a; break;
        case 2: v = b; break;
        case 3: v = (a + b) >> 1; break;
        case 4: {
          const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          v = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw new Error(`PNG filter ${filter}`);
      }
      px[out + x] = (line[x] + v) & 0xff;
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0; i < width * height; i++) {
    rgb.set(px.subarray(i * channels, i * channels + 3), i * 3);
  }
  return { width, height, rgb };
}

// Compares a screenshot of the whole emulator canvas, scaled to any size, with the picture: each
// picture pixel is looked up at its centre in the shot. `tolerance` per component absorbs the
// different ways of widening 6-bit DAC values; it is below one fade step (4), so a picture
// that has not reached full colour does not match.
export function comparePicture(expected, shot, tolerance = 3) {
  let matched = 0, worst = 0;
  const total = expected.width * expected.height;
  for (let y = 0; y < expected.height; y++) {
    const sy = Math.floor(((y + 0.5) * shot.height) / expected.height);
    for (let x = 0; x < expected.width; x++) {
      const sx = Math.floor(((x + 0.5) * shot.width) / expected.width);
      const e = (y * expected.width + x) * 3, s = (sy * shot.width + sx) * 3;
      let d = 0;
      for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(expected.rgb[e + c] - shot.rgb[s + c]));
      if (d <= tolerance) matched++;
      worst = Math.max(worst, d);
    }
  }
  return { matched, total, fraction: matched / total, worst };
}

// The requested URLs that went outside origin. A blob: URL belongs to the origin inside it; a data:
// URL fetches nothing.
export function foreignRequests(urls, origin) {
  return urls.filter((u) => {
    if (u.startsWith("data:")) return false;
    const inner = u.startsWith("blob:") ? u.slice(5) : u;
    try {
      return new URL(inner).origin !== origin;
    } catch {
      return true;
    }
  });
}


// The mean of every component of a screenshot, 0 to 255: how bright the screen is.
export function meanLevel(img) {
  let sum = 0;
  for (let i = 0; i < img.rgb.length; i++) sum += img.rgb[i];
  return img.rgb.length ? sum / img.rgb.length : 0;
}

// The flame field's colours (its palette's entries 0 to 31, 6-bit), hottest first; 31 is black.
export const FlamePalette = [
  [63, 63, 63], [63, 63, 59], [63, 62, 55], [63, 62, 50], [63, 61, 46], [63, 60, 42], [63, 60, 38],
  [63, 59, 34], [63, 59, 30], [63, 58, 25], [63, 58, 21], [63, 57, 17], [63, 56, 13], [63, 56, 9],
  [63, 55, 4], [63, 55, 0], [63, 46, 0], [63, 38, 0], [63, 30, 0], [63, 22, 0], [63, 15, 0], [63, 0, 0],
  [63, 0, 0], [63, 0, 0], [63, 0, 0], [63, 0, 18], [63, 0, 37], [63, 0, 55], [54, 0, 63], [36, 0, 63],
  [17, 0, 63], [0, 0, 0],
];

// A screenshot of the whole canvas during the flame field: its 50 rows of cells show the field
// from row 11 down, black above. Flames: the shown rows hold several of the palette's
// colours and nothing else, no one colour covers nearly all of them, and the rows above are
// black. A screen of one flat colour (what DOSBox 0.74 shows) fails each of these.
export function flameCheck(img, tolerance = 3) {
  const colours = FlamePalette.map((c) => c.map(widen6));
  const counts = new Array(colours.length).fill(0);
  let shown = 0, inPalette = 0, above = 0, aboveBlack = 0;
  const firstShown = Math.ceil((11 * img.height) / 50);
  const lastAbove = Math.floor((11 * img.height) / 50) - 1;
  for (let y = 0; y < img.height; y++) {
    if (y > lastAbove && y < firstShown) continue;  // the edge between the two, on a scaled canvas
    for (let x = 0; x < img.width; x++) {
      const p = (y * img.width + x) * 3;
      const px = [img.rgb[p], img.rgb[p + 1], img.rgb[p + 2]];
      if (y <= lastAbove) {
        above++;
        if (px.every((v) => v <= tolerance)) aboveBlack++;
        continue;
      }
      shown++;
      const k = colours.findIndex((c) => c.every((v, i) => Math.abs(v - px[i]) <= tolerance));
      if (k >= 0) {
        inPalette++;
        counts[k]++;
      }
    }
  }
  const used = counts.filter((n) => n >= shown / 1000).length;
  const largest = Math.max(...counts) / Math.max(1, shown);
  const result = {
    colours: used, largest, inPalette: inPalette / Math.max(1, shown), aboveBlack: aboveBlack / Math.max(1, above),
  };
  result.ok = result.colours >= 8 && result.largest < 0.9 && result.inPalette >= 0.99 && result.aboveBlack >= 0.99;
  return result;
}

// The point scenes' length from the screen's brightness over time, samples of { t (ms), level }
// from before they begin until after the next stage shows: the first scene fades the palette
// in from black and the last fades it out, each as a straight ramp of level against time; the
// scenes run from where the fade-in ramp starts at black to where the fade-out ramp reaches it.
// Their usual level (the plateau) is the samples' median once the fade-in began.
export function fadeSpan(samples) {
  const rising = samples.findIndex((s, i) => i > 0 && s.level > 2 * Math.max(1, samples[0].level));
  if (rising < 0) return null;
  const inside = samples.slice(rising).map((s) => s.level).sort((a, b) => a - b);
  const plateau = inside[Math.floor(inside.length / 2)];
  const onRamp = (s) => s.level > 0.1 * plateau && s.level < 0.8 * plateau;
  // Fade-in: the samples on the way up, before the first at the plateau.
  const up = [];
  let i = rising;
  for (; i < samples.length && samples[i].level < 0.9 * plateau; i++) if (onRamp(samples[i])) up.push(samples[i]);
  // Fade-out: the first fall well below the plateau, and the ramp around it.
  let fall = samples.findIndex((s, k) => k > i && s.level < 0.6 * plateau);
  if (fall < 0 || up.length === 0) return null;
  let first = fall;
  while (first - 1 > i && onRamp(samples[first - 1]) && samples[first - 1].level > samples[first].level) first--;
  const down = [];
  for (let k = first; k < samples.length && onRamp(samples[k]) && (k === first || samples[k].level < samples[k - 1].level); k++) {
    down.push(samples[k]);
  }
  if (down.length === 0) down.push(samples[fall]);
  const slopeOf = (ramp) => {
    if (ramp.length < 2) return null;
    const n = ramp.length, mt = ramp.reduce((a, s) => a + s.t, 0) / n, ml = ramp.reduce((a, s) => a + s.level, 0) / n;
    let num = 0, den = 0;
    for (const s of ramp) {
      num += (s.t - mt) * (s.level - ml);
      den += (s.t - mt) ** 2;
    }
    return den > 0 ? { slope: num / den, t: mt, level: ml } : null;
  };
  // A ramp of one sample borrows the other's slope (the two fades are alike, mirrored).
  let a = slopeOf(up), b = slopeOf(down);
  if (!a && b) a = { slope: -b.slope, t: up[0].t, level: up[0].level };
  if (!b && a) b = { slope: -a.slope, t: down[0].t, level: down[0].level };
  if (!a || !b || a.slope <= 0 || b.slope >= 0) return null;
  const start = a.t - a.level / a.slope, end = b.t - b.level / b.slope;
  return { start, end, seconds: (end - start) / 1000, plateau };
}
