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

